#pragma once

#include "models/local_song.h"
#include "models/song.h"

#include "widgets/rows_change.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <optional>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

// The rows of a song list for a ListView: each row holds a song (LocalSong or Song, as the
// QML value `song`), its id and a mark (liked, or ticked in a picker). Marks change in place,
// so a list of thousands of rows never rebuilds for one heart. The model keeps the list it is
// given (shared, not copied), local songs in any order through their positions in it, and
// makes a row's value only when the view asks for it: showing or re-ordering 100,000 songs
// costs the interface thread next to nothing. New rows are shown as the change they make to the
// shown ones (the rows kept at the start and the end stay, with their views; those between
// them go, come or show other songs), found off the UI thread for a large list.
class SongRowsModel : public ChangingRowsModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the screen controllers")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  // DiscRole: the disc a local song is on (1 when its tags name none).
  enum Role { SongRole = Qt::UserRole + 1, SongIdRole, MarkedRole, DiscRole };

  // What a list shows: local songs through positions into them (none: in their own order), or
  // else songs.
  struct Rows {
    QList<LocalSong> localSongs;
    QList<int> positions;
    QList<Song> songs;

    qsizetype count() const;
    const QString &idAt(qsizetype row) const;
  };
  // What showing other rows changes, made from the rows shown at `revision`.
  struct Change {
    quint64 revision = 0;
    RowsChange rows;
    bool sameKind = true;  // local songs before and after, or songs before and after
  };

  using ChangingRowsModel::ChangingRowsModel;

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

  // The rows shown now, and the count of their changes.
  Rows rows() const { return {m_localSongs, m_positions, m_songs}; }
  quint64 revision() const { return m_revision; }
  // What showing `after` instead of `before` changes (reads only the lists: any thread).
  static Change changeBetween(const Rows &before, const Rows &after);
  // The change that showing `after` makes to the rows shown now, found on a worker thread.
  QCoro::Task<Change> changeTo(Rows after) const;
  // Shows `after` through `change` (found here when there is none, or the rows changed since).
  void show(Rows after, std::optional<Change> change = std::nullopt);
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
  // Holds `rows` from now on (what was held is let go of on a worker thread).
  void hold(Rows rows);
  qsizetype localAt(int row) const { return m_positions.isEmpty() ? row : m_positions.at(row); }
  void notifyRowsOf(const QString &id);
  const QString &idOf(int row) const;
  QVariant valueOf(int row) const;

  QList<LocalSong> m_localSongs;
  QList<int> m_positions;  // of the rows in m_localSongs; none: as they are
  QList<Song> m_songs;
  QSet<QString> m_marked;
  quint64 m_revision = 0;  // counts the changes of the rows
};
