#pragma once

#include "models/file_print.h"
#include "models/local_song.h"
#include "models/song_details.h"
#include "services/known_files.h"
#include "services/settings_service.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// Files renamed or moved inside the songs folder (by the user, a file manager, a tag editor)
// keep their library entries: the same id, the same place in the library, and so the likes and
// playlist entries that name it. Only the entry's path changes, in every profile.
//
// A file that is gone can only be recognised by what was recorded while it was there: its tag
// details (size, length, tags) when song details come from tags, and otherwise the fingerprint
// of its audio the sync records with each entry ("print": the file's size and a digest of a
// bounded window of its audio bytes). A missing or damaged fingerprint only means that the
// file is not recognised after a move: it is taken as a new song, as before.
namespace MovedFiles {

// A folder the sync walked, with the audio files it listed there. `complete`: the walk listed
// it in full and met songs there, so an entry inside it whose file is not there is gone.
struct WalkedRoot {
  QString root;
  QStringList files;
  bool complete = false;
};

// --- reading files (worker threads) ---

// The fingerprint of the file's audio; none when the file cannot be read or holds too few
// audio bytes to tell it from another. Reads at most a few bounded windows of the file.
std::optional<FilePrint> printOf(const QString &path);

// What is known about a file that may be the new place of a gone entry.
struct Candidate {
  QString path;
  std::optional<FilePrint> print;      // when a gone entry has a fingerprint
  std::optional<SongDetails> details;  // when a gone entry has details
};

// What was recorded about an entry whose file is gone.
struct GoneEntry {
  QString path;
  std::optional<FilePrint> print;
  std::optional<SongDetails> details;
};

// Pairs gone entries with the candidates that are the same song: the same size and audio
// fingerprint, or the same length and tags. Only unambiguous pairs: when several gone entries or
// several candidates share what makes them the same song, none of them is paired. Linear in
// the number of entries and candidates.
QList<SongFileMove> pair(const QList<GoneEntry> &gone, const QList<Candidate> &candidates);

// Whether the song needs a fingerprint to be recognised after a move: it has none, and no tag
// details with a length either.
bool needsPrint(const LocalSong &song);

// --- the steps of a folder sync (UI thread) ---

// Before the sync makes songs of the new files: finds the entries of the active profile whose
// files are gone from the complete roots and the listed files that `known` (the library's
// files; owned by this step while it runs) does not hold, pairs them, points
// the paths of every profile at the new places and adds those to `known`. Reads files only
// when there are both gone entries and new files. Answers the moves it followed; never throws.
QCoro::Task<QList<SongFileMove>> follow(SettingsService &settings, QList<WalkedRoot> roots,
                                        std::shared_ptr<KnownFiles> known);

// The songs with the fingerprints of those that need one (worker threads).
QCoro::Task<QList<LocalSong>> withPrints(QList<LocalSong> songs);

// Records the fingerprints of the stored songs that need one and whose files the walk met
// (`listed`), in one write. A file that cannot be fingerprinted is not tried again in this run.
QCoro::Task<> rememberPrints(SettingsService &settings, QList<LocalSong> stored, SeenFiles listed);

}  // namespace MovedFiles
