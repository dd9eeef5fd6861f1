// The server's song-list and search answers: ServerApi::readSongList (a streaming reader that
// builds one song at a time) and Song::fromJson. The first input byte picks the server address
// that completes relative song addresses and the most songs accepted.
//
// Checks: the streaming reader agrees with reading the whole document as a tree (where a
// repeated "songs" member counts as the last one): same songs when it succeeds, and a failure
// only where the tree fails too, or past the song limit.

#include "fuzz_support.h"

#include "foundation/errors.h"
#include "models/json_form.h"
#include "services/server_api.h"

#include <optional>

namespace json = boost::json;

namespace {

// The songs by way of the whole tree: the reference the streaming reader must agree with.
QList<Song> songsOfTree(const QByteArray &body, const QString &base) {
  const json::value root = JsonForm::parse(body);
  if (!root.is_object()) throw DecodeError(QStringLiteral("not an object"));
  const json::value *songs = JsonForm::member(root.get_object(), "songs");
  if (songs == nullptr || songs->is_null()) return {};
  if (!songs->is_array()) throw DecodeError(QStringLiteral("not an array"));
  return Song::fromList(songs->get_array(), base);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const QString kBases[] = {QStringLiteral("http://127.0.0.1:3000"), QStringLiteral("https://music.example/api"),
                                   QString(), QStringLiteral("http://[::1]:8080")};
  static constexpr qsizetype kMaxSongs[] = {ServerApi::kMaxSongs, 0, 1, 3};
  const uint8_t choice = Fuzz::byteAt(data, size, 0);
  const QString &base = kBases[choice % 4];
  const qsizetype maxSongs = kMaxSongs[(choice >> 2) % 4];
  const QByteArray body = Fuzz::rest(data, size, 1);

  std::optional<QList<Song>> streamed;
  QString streamError;
  try {
    streamed = ServerApi::readSongList(body, base, maxSongs);
  } catch (const DecodeError &error) {
    streamError = error.message();
  }

  std::optional<QList<Song>> tree;
  QString treeError;
  try {
    tree = songsOfTree(body, base);
  } catch (const DecodeError &error) {
    treeError = error.message();
  }

  if (streamed) {
    Fuzz::check(tree.has_value(), "the song list was read although the document is not one:", treeError);
    Fuzz::check(streamed->size() <= maxSongs, "more songs than the limit");
    Fuzz::check(*streamed == *tree, "the streamed songs differ from the document's");
    for (const Song &song : *streamed) {
      // A song read back from its own form keeps what that form holds.
      const Song again = Song::fromJson(song.toJson(), base);
      Fuzz::check(again.id() == song.id() && again.title() == song.title() && again.duration() == song.duration(),
                  "a song does not survive its own form");
    }
  } else if (tree) {
    // The song limit is a guard on what arrives: any "songs" array past it fails the answer,
    // also one that a later "songs" member replaces.
    Fuzz::check(tree->size() > maxSongs || streamError.startsWith(QLatin1String("the answer lists more than")),
                "a readable song list was refused:", streamError);
  }
  return 0;
}
