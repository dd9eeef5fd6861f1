#pragma once

#include "models/local_song.h"
#include "services/preference_store.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>

// What can still be read of a library value that does not decode as a whole (broken JSON, a
// list of something else, a value of another kind, nesting no reader follows), so that a
// rebuilt library keeps the songs' ids and the likes and playlist entries that point at them.
namespace LibrarySalvage {

// The song entries found in `value`: every JSON object in its text (in a list of texts, in each
// text) with a non-empty text "path", read member by member (a member of the wrong type, an
// entry cut short or followed by garbage still gives its id and path), the first one of each
// path, in stored order. A downloaded server song ("server_" and its id) whose title, artist or
// album does not read takes the ones recorded at download (`downloadedMeta`, as below). Linear
// in the value's size; anything that is no entry is passed over.
QList<LocalSong> entriesIn(const PreferenceStore::Value &value, const QMap<QString, QString> &downloadedMeta = {});

// Entries for downloaded server songs whose files are still there and that `entries` holds no
// path of: "server_" and the song's id, with the title, artist and album recorded at download.
// `meta` maps a server song's id to its recorded metadata (JSON text with "title", "artist",
// "album" and "localPath"); `exists` answers whether a file is there.
QList<LocalSong> downloadedSongsMissingFrom(const QList<LocalSong> &entries, const QMap<QString, QString> &meta,
                                            const std::function<bool(const QString &)> &exists);

}  // namespace LibrarySalvage
