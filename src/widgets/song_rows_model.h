#pragma once

#include "models/local_song.h"
#include "models/song.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The rows of a song list for a ListView: each row holds a song (LocalSong or Song, as the
// QML value `song`), its id and a mark (liked, or ticked in a picker). Marks change in place,
// so a list of thousands of rows never rebuilds for one heart. The model keeps the list it is
// given (shared, not copied), local songs in any order through their positions in it, and
// makes a row's value only when the view asks for it: showing or re-ordering 100,000 songs
// costs the interface thread next to nothing.
class SongRowsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the screen controllers")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { SongRole = Qt::UserRole + 1, SongIdRole, MarkedRole };

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int count() const { return int(m_positions.isEmpty() ? m_localSongs.size() + m_songs.size() : m_positions.size()); }
  QStringList ids() const;
  Q_INVOKABLE QVariant songAt(int row) const;
  Q_INVOKABLE QString idAt(int row) const;
  Q_INVOKABLE bool isMarked(const QString &id) const { return m_marked.contains(id); }

  // Rows of `songs` in the order of `positions` (indexes into `songs`, first row first), or in
  // their own order when `positions` is empty.
  void setLocalSongs(const QList<LocalSong> &songs, const QList<int> &positions = {});
  // The local songs as the rows show them.
  QList<LocalSong> shownLocalSongs() const;
  void setSongs(const QList<Song> &songs);
  // Replaces every mark.
  void setMarked(const QSet<QString> &ids);
  // Marks or unmarks the rows of one id.
  void setMarkedFor(const QString &id, bool marked);
  // Removes every row of one id.
  void removeRowsOf(const QString &id);
  void clear();

 signals:
  void countChanged();

 private:
  // Shows `locals` (through `positions`) or else `songs` (one of them is empty).
  void reset(const QList<LocalSong> &locals, const QList<int> &positions, const QList<Song> &songs);
  // Whether these would show the same ids in the same rows as shown now.
  bool sameRows(const QList<LocalSong> &locals, const QList<int> &positions, const QList<Song> &songs) const;
  qsizetype localAt(int row) const { return m_positions.isEmpty() ? row : m_positions.at(row); }
  void notifyRowsOf(const QString &id);
  const QString &idOf(int row) const;
  QVariant valueOf(int row) const;

  QList<LocalSong> m_localSongs;
  QList<int> m_positions;  // of the rows in m_localSongs; none: as they are
  QList<Song> m_songs;
  QSet<QString> m_marked;
};
