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
#include <QtQml/qqmlregistration.h>

// The shown rows of one search list: a whole list of songs (local songs or server songs) and
// the positions in it that match the search text, in list order. A new set of positions is
// applied as row removals and insertions when it differs from the shown one in a few runs (a
// narrowing query keeps the rows that stay on screen); otherwise the shown rows are rewritten
// in place (their views stay and show other songs) and only the difference in length is
// inserted or removed at the end, which is much cheaper for a view than a reset. A new whole
// list whose shown rows differ from the shown ones in a few rows is shown as that change. The marks
// of a row (liked, downloaded, downloading) are read from sets that the screen owns; when one
// changes the screen tells the model, which updates only the rows of that id.
class SearchRowsModel : public ChangingRowsModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the search screen")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { SongRole = Qt::UserRole + 1, SongIdRole, LikedRole, DownloadedRole, DownloadingRole };

  // More runs of changed rows than this give an in-place rewrite instead of row-by-row changes.
  static constexpr int kMaxChangeRuns = 48;

  struct Marks {
    const QSet<QString> *liked = nullptr;
    const QSet<QString> *downloaded = nullptr;
    const QSet<QString> *downloading = nullptr;
  };

  // The whole list and the shown rows, as they are now (shared, not copied).
  struct Shown {
    bool local = false;
    QList<LocalSong> locals;
    QList<Song> songs;
    QList<int> rows;

    const QString &idAt(qsizetype row) const {
      return local ? locals.at(rows.at(row)).id() : songs.at(rows.at(row)).id();
    }
  };

  explicit SearchRowsModel(QObject *parent = nullptr);
  explicit SearchRowsModel(Marks marks, QObject *parent = nullptr);

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int count() const { return int(m_rows.size()); }
  // Positions in the whole list of the shown rows, ascending.
  const QList<int> &rows() const { return m_rows; }
  // The size of the whole list.
  int total() const { return m_local ? int(m_locals.size()) : int(m_songs.size()); }
  bool holdsLocalSongs() const { return m_local; }

  Q_INVOKABLE QString idAt(int row) const;
  const LocalSong &localAt(int row) const { return m_locals.at(m_rows.at(row)); }
  const Song &songAt(int row) const { return m_songs.at(m_rows.at(row)); }
  // The shown songs, in order.
  QList<LocalSong> shownLocalSongs() const;
  QList<Song> shownSongs() const;

  // A new whole list, every row shown.
  void setLocalSongs(QList<LocalSong> songs);
  void setSongs(QList<Song> songs);
  void clear() { setSongs({}); }
  // Shows the rows at `positions` (ascending positions in the whole list).
  void setRows(QList<int> positions);
  // What is shown now, and the count of the changes of the list and its rows.
  Shown shown() const { return {m_local, m_locals, m_songs, m_rows}; }
  quint64 revision() const { return m_revision; }
  // A new whole list of local songs, with the rows at `positions` shown through `change`: the
  // change from the rows shown at revision() (RowsChange::between their ids).
  void showLocalSongs(QList<LocalSong> songs, QList<int> positions, const RowsChange &change);

  // A mark of `id` changed: the rows of that id are updated.
  void markChanged(const QString &id, Role role);
  // Every mark may have changed (a set was read anew).
  void allMarksChanged();

 signals:
  void countChanged();

 private:
  const QString &idOfPosition(int position) const;
  void rewriteInPlace(QList<int> positions);
  // Holds a new whole list (what was held is let go of on a worker thread).
  void holdList(bool local, QList<LocalSong> locals, QList<Song> songs, QList<int> positions);

  Marks m_marks;
  bool m_local = false;
  QList<LocalSong> m_locals;
  QList<Song> m_songs;
  QList<int> m_rows;
  quint64 m_revision = 0;
};
