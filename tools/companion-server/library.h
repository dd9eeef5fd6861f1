#pragma once

#include <boost/json.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The audio files below one folder, with their tags. A song's id is derived from its path
// relative to the folder, so it stays the same across restarts and rescans: a digest of it,
// or (with path ids) the relative path itself, as valid UTF-8.
class Library {
 public:
  struct Track {
    std::string id;
    std::filesystem::path path;
    std::string title;
    std::string artist;
    std::string album;
    std::int64_t durationMs = 0;
  };

  // An empty `root` means no songs. With `pathIds`, a song's id is its relative path
  // ("Album/my song.mp3"), so ids hold spaces, slashes and non-ASCII letters.
  explicit Library(std::filesystem::path root, bool pathIds = false);

  // Walks the folder (links are not followed), reading tags of new or changed files only.
  // The tags are read without holding the library's lock, so streams and downloads are
  // answered while a large first scan runs. Sorted by relative path.
  std::vector<Track> scan();
  std::optional<Track> find(const std::string &id);

  // The song objects of the song list.
  static boost::json::array toJson(const std::vector<Track> &tracks);
  static bool isAudioFile(const std::filesystem::path &path);
  static std::string contentType(const std::filesystem::path &path);

 private:
  struct Cached {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;
    Track track;
  };

  std::filesystem::path m_root;
  bool m_pathIds = false;
  using Cache = std::map<std::string, Cached>;  // by relative path

  std::mutex m_mutex;  // guards the pointer; a cache once published is never changed
  std::shared_ptr<const Cache> m_cache = std::make_shared<const Cache>();
};

// The answers of the online-music search, taken from a catalogue file: {"songs": [...]} or a
// bare array of song objects. The objects are handed out as they are.
class Catalog {
 public:
  // Throws std::runtime_error when the file cannot be read or has another form.
  explicit Catalog(const std::string &file);
  // Songs whose title, artist or album contains `query` (ASCII letters compared without case).
  boost::json::array search(const std::string &query) const;

 private:
  boost::json::array m_songs;
};
