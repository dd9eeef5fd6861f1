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
// so a list of thousands of rows never rebuilds for one heart.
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

  int count() const { return int(m_ids.size()); }
  const QStringList &ids() const { return m_ids; }
  Q_INVOKABLE QVariant songAt(int row) const;
  Q_INVOKABLE QString idAt(int row) const;
  Q_INVOKABLE bool isMarked(const QString &id) const { return m_marked.contains(id); }

  void setLocalSongs(const QList<LocalSong> &songs);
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
  template <typename T>
  void reset(const QList<T> &songs);
  void notifyRowsOf(const QString &id);

  QVariantList m_items;
  QStringList m_ids;
  QSet<QString> m_marked;
};
