/*
 * Lists the audio files below a folder with their tags, and searches a song list loaded from a
 * JSON file. Library::scan walks the folder and reads tags only for files that are new or changed
 * since the previous scan; find looks in the result of the last scan before starting another. The
 * cache is shared between threads as a read-only snapshot: m_mutex is held just to fetch or
 * replace the pointer. Catalog is independent of this, loads once in its constructor and is only
 * read afterwards.
 */
#include "library.h"

#include "util.h"

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;
namespace json = boost::json;

namespace {

// "Song.MP3" gives "mp3"; a name without an extension gives an empty text, which matches no known
// type.
std::string extensionOf(const fs::path &path) {
  std::string ext = path.extension().string();
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  return util::asciiLower(ext);
}

std::string tagText(const TagLib::String &text) { return util::validUtf8(util::trim(text.to8Bit(true))); }

Library::Track readTrack(const fs::path &path, const std::string &relative, bool pathIds) {
  Library::Track track;
  // The id depends on the relative path alone, so it survives rescans, restarts and tag edits but
  // changes when the file is moved or renamed. The hashed form keeps 16 hex digits, which is 64
  // bits.
  track.id = pathIds ? util::validUtf8(relative) : util::sha256Hex(relative).substr(0, 16);
  track.path = path;
  TagLib::FileRef file(path.c_str(), true, TagLib::AudioProperties::Average);
  if (!file.isNull() && file.tag()) {
    track.title = tagText(file.tag()->title());
    track.artist = tagText(file.tag()->artist());
    track.album = tagText(file.tag()->album());
  }
  if (!file.isNull() && file.audioProperties())
    track.durationMs = file.audioProperties()->lengthInMilliseconds();
  // Covers files TagLib cannot open as well as those without a title: "01 Intro.mp3" is then
  // listed as "01 Intro".
  if (track.title.empty()) track.title = util::validUtf8(path.stem().string());
  return track;
}

}  // namespace

Library::Library(fs::path root, bool pathIds) : m_root(std::move(root)), m_pathIds(pathIds) {}

bool Library::isAudioFile(const fs::path &path) {
  static const char *const kExtensions[] = {"mp3", "m4a", "aac",  "wav", "flac",
                                            "ogg", "opus", "wma", "aiff", "m4b"};
  if (path.filename().string().rfind("libCachedImageData", 0) == 0) return false;
  const std::string ext = extensionOf(path);
  return std::any_of(std::begin(kExtensions), std::end(kExtensions), [&](const char *e) { return ext == e; });
}

// An extension added to isAudioFile needs an entry here too, or its files are sent as
// application/octet-stream.
std::string Library::contentType(const fs::path &path) {
  static const std::map<std::string, std::string> kTypes = {
      {"mp3", "audio/mpeg"}, {"m4a", "audio/mp4"},      {"m4b", "audio/mp4"},
      {"aac", "audio/aac"},  {"wav", "audio/wav"},      {"flac", "audio/flac"},
      {"ogg", "audio/ogg"},  {"opus", "audio/ogg"},     {"wma", "audio/x-ms-wma"},
      {"aiff", "audio/aiff"}};
  const auto it = kTypes.find(extensionOf(path));
  return it == kTypes.end() ? "application/octet-stream" : it->second;
}

// Builds a new cache from the files met on this walk, so deleted files drop out without a separate
// clean-up.
std::vector<Library::Track> Library::scan() {
  std::vector<Track> tracks;
  if (m_root.empty()) return tracks;
  std::shared_ptr<const Cache> known;
  {
    std::lock_guard lock(m_mutex);
    known = m_cache;
  }
  // The walk and the tag reading run unlocked: finding a song to stream or download never
  // waits for them.
  auto seen = std::make_shared<Cache>();
  const std::string rootText = m_root.generic_string();
  // For the root "/music" the prefix is 6 + 1 = 7, which turns "/music/a/b.mp3" into "a/b.mp3". A
  // root that already ends in a slash needs no extra character.
  const std::size_t prefix = rootText.size() + (rootText.empty() || rootText.back() == '/' ? 0 : 1);
  std::error_code ec;
  fs::recursive_directory_iterator it(m_root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::directory_entry &entry = *it;
    std::error_code statError;
    if (entry.is_symlink(statError) || !entry.is_regular_file(statError) || !isAudioFile(entry.path()))
      continue;
    // Every entry lies below the root, so its relative path is the rest of its path.
    std::string relative = entry.path().generic_string().substr(prefix);
    const auto size = entry.file_size(statError);
    const auto modified = entry.last_write_time(statError);
    if (statError) continue;
    const auto cached = known->find(relative);
    // Same size and same modification time count as unchanged, which saves opening the file to
    // read its tags.
    if (cached != known->end() && cached->second.size == size && cached->second.modified == modified) {
      seen->emplace(std::move(relative), cached->second);
    } else {
      // The track is read in its own statement because `relative` is moved away in the next one.
      Track track = readTrack(entry.path(), relative, m_pathIds);
      seen->emplace(std::move(relative), Cached{size, modified, std::move(track)});
    }
  }
  tracks.reserve(seen->size());
  for (const auto &[relative, cached] : *seen) tracks.push_back(cached.track);
  std::lock_guard lock(m_mutex);
  // Only the pointer is replaced. A thread still going through the old cache keeps it alive with
  // its own shared_ptr.
  m_cache = std::move(seen);
  return tracks;
}

// A hit comes from the last scan without a look at the disk. The lock ends before the search, as
// scan takes the same mutex.
std::optional<Library::Track> Library::find(const std::string &id) {
  std::shared_ptr<const Cache> known;
  {
    std::lock_guard lock(m_mutex);
    known = m_cache;
  }
  for (const auto &[relative, cached] : *known)
    if (cached.track.id == id) return cached.track;
  // An id that is not cached may belong to a file added since, so the folder is scanned once more.
  // An unknown id therefore costs a full walk.
  for (const auto &track : scan())
    if (track.id == id) return track;
  return std::nullopt;
}

// Artist and album are left out when empty; the duration is in milliseconds. The file's path on
// disk is not part of the result.
json::array Library::toJson(const std::vector<Track> &tracks) {
  json::array songs;
  songs.reserve(tracks.size());
  for (const auto &t : tracks) {
    json::object song{{"id", t.id}, {"title", t.title}};
    if (!t.artist.empty()) song["artist"] = t.artist;
    if (!t.album.empty()) song["album"] = t.album;
    song["duration"] = t.durationMs;
    songs.push_back(std::move(song));
  }
  return songs;
}

// Accepts either an object with a "songs" array or a bare array. The entries are not checked here,
// so search has to skip those that are not objects.
Catalog::Catalog(const std::string &file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file);
  std::stringstream buffer;
  buffer << in.rdbuf();
  boost::system::error_code ec;
  json::value root = json::parse(buffer.str(), ec);
  if (ec) throw std::runtime_error(file + " is not JSON: " + ec.message());
  if (root.is_object() && root.as_object().contains("songs") && root.as_object().at("songs").is_array())
    m_songs = root.as_object().at("songs").as_array();
  else if (root.is_array())
    m_songs = root.as_array();
  else
    throw std::runtime_error(file + " holds neither {\"songs\": [...]} nor an array");
}

json::array Catalog::search(const std::string &query) const {
  const std::string needle = util::asciiLower(query);
  json::array found;
  for (const auto &song : m_songs) {
    if (!song.is_object()) continue;
    for (const char *key : {"title", "artist", "album"}) {
      const auto text = util::stringMember(song.as_object(), key);
      // An empty query is found in any text, so it returns each song that has at least one of the
      // three members as a string. The break keeps a song that matches in several members from
      // being listed twice.
      if (text && util::asciiLower(*text).find(needle) != std::string::npos) {
        found.push_back(song);
        break;
      }
    }
  }
  return found;
}
