#include "models/json_salvage.h"

#include <QByteArray>

#include <string>
#include <vector>

namespace JsonSalvage {

namespace json = boost::json;

namespace {

// Deeper nesting is counted, not followed: no stored form of the program nests this deep.
constexpr std::size_t kDeepest = 64;
// A text or a token longer than this is no member the program writes: passed over unread.
constexpr qsizetype kLongestText = 1 << 20;
constexpr qsizetype kLongestToken = 64;

struct Frame {
  bool isObject = false;
  json::object members;
  std::string key;        // the member name read last, waiting for its value
  bool haveKey = false;   // a name was read
  bool afterColon = false;  // ... and its ":"
};

bool isDelimiter(QChar c) {
  return c.isSpace() || c == u',' || c == u':' || c == u'{' || c == u'}' || c == u'[' || c == u']' || c == u'"';
}

// The JSON value of one token (a text with its quotes, a number, a literal); null when it is none.
std::optional<json::value> decodeToken(QStringView token) {
  const QByteArray utf8 = token.toUtf8();
  json::error_code ec;
  json::value value = json::parse(json::string_view(utf8.constData(), std::size_t(utf8.size())), ec);
  if (ec || value.is_structured()) return std::nullopt;
  return value;
}

class Scanner {
 public:
  explicit Scanner(const std::function<void(const json::object &)> &visit) : m_visit(visit) {}

  void scan(QStringView text) {
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
      const QChar c = text[i];
      if (c.isSpace()) {
        ++i;
      } else if (c == u'{' || c == u'[') {
        open(c == u'{');
        ++i;
      } else if (c == u'}' || c == u']') {
        close(c == u'}');
        ++i;
      } else if (c == u':') {
        if (Frame *top = current(); top && top->isObject && top->haveKey) top->afterColon = true;
        ++i;
      } else if (c == u',') {
        resetMember();
        ++i;
      } else if (c == u'"') {
        qsizetype j = i + 1;
        while (j < size && text[j] != u'"') j += text[j] == u'\\' ? 2 : 1;
        if (j >= size) break;  // cut off inside a text: nothing after it reads
        const QStringView token = text.mid(i, j - i + 1);
        text_(token.size() <= kLongestText ? decodeToken(token) : std::nullopt);
        i = j + 1;
      } else {
        qsizetype j = i;
        while (j < size && !isDelimiter(text[j])) ++j;
        const QStringView token = text.mid(i, j - i);
        value(token.size() <= kLongestToken ? decodeToken(token) : std::nullopt);
        i = j;
      }
    }
    // Whatever is still open was cut off: visited with what it holds, innermost first.
    while (!m_stack.empty()) close(m_stack.back().isObject);
  }

 private:
  Frame *current() { return m_uncounted == 0 && !m_stack.empty() ? &m_stack.back() : nullptr; }

  void resetMember() {
    if (Frame *top = current(); top && top->isObject) {
      top->haveKey = false;
      top->afterColon = false;
    }
  }

  void open(bool object) {
    resetMember();  // the member's value is this structure: not kept
    if (m_uncounted > 0 || m_stack.size() >= kDeepest) {
      ++m_uncounted;
      return;
    }
    m_stack.push_back(Frame{object, {}, {}, false, false});
  }

  void close(bool object) {
    if (m_uncounted > 0) {
      --m_uncounted;
      return;
    }
    // A closing bracket of the other kind ends the structures up to one of its own kind (a
    // stray one with none open is passed over).
    bool matched = false;
    for (const Frame &frame : m_stack) matched = matched || frame.isObject == object;
    if (!matched) return;
    for (;;) {
      Frame frame = std::move(m_stack.back());
      m_stack.pop_back();
      if (frame.isObject) m_visit(frame.members);
      if (frame.isObject == object) break;
    }
  }

  void text_(std::optional<json::value> decoded) {
    Frame *top = current();
    if (!top || !top->isObject) return;
    if (!top->haveKey) {
      if (decoded && decoded->is_string()) {
        top->key = std::string(decoded->get_string());
        top->haveKey = true;
      }
      return;
    }
    value(std::move(decoded));
  }

  void value(std::optional<json::value> decoded) {
    Frame *top = current();
    if (!top || !top->isObject) return;
    if (top->haveKey && top->afterColon && decoded && !top->members.contains(top->key))
      top->members.emplace(top->key, std::move(*decoded));
    top->haveKey = false;
    top->afterColon = false;
  }

  const std::function<void(const json::object &)> &m_visit;
  std::vector<Frame> m_stack;
  std::size_t m_uncounted = 0;  // structures open beyond kDeepest
};

}  // namespace

void forEachObject(QStringView text, const std::function<void(const json::object &)> &visit) {
  Scanner(visit).scan(text);
}

}  // namespace JsonSalvage
