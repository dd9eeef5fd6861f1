#pragma once

#include "models/local_song.h"

#include <QList>
#include <QString>

// The orders a list of local songs can be shown in, by the names stored per profile:
//   "added"  — the library's stored order (the order the songs were added);
//   "title"  — title, then artist;
//   "artist" — artist, then album, disc, track number, title;
//   "album"  — album, then disc, track number, title.
// Texts are compared as the language's users expect (case and accents after the letters; in
// Turkish ı before i, and İ with i). A song without an album, disc or track number comes
// after those with one. English sorting passes over a leading "The " of artist names ("The
// Beatles" with B); Turkish has no such article and compares names as they are. Songs that
// compare equal keep their stored order.
namespace SongOrder {

bool isKnown(const QString &order);

// Where each song of `songs` goes in `order` for the language (`english`, else Turkish): the
// stored positions of the songs as shown, first to last; none for "added" and unknown orders.
// Long lists take a while (and use a few of the worker pool's threads): call it on a worker.
QList<int> positions(const QList<LocalSong> &songs, const QString &order, bool english);

// The songs in `order`, by positions(); "added" and unknown orders give them unchanged.
QList<LocalSong> sorted(const QList<LocalSong> &songs, const QString &order, bool english);

// The rank of each of `distinct` (different texts, none empty) as the orders compare names:
// texts the language counts as the same (they differ in case, say) get the same rank. Call it
// on a worker for long lists.
QList<int> nameRanks(const QStringList &distinct, bool english);

// The text an artist name is compared by: without a leading "The " in English.
QString artistSortText(const QString &artist, bool english);

}  // namespace SongOrder
