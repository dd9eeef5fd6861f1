#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class PlayerService;

// The up-next list of the full-screen player: the player's queue in play order, one row per
// entry with its title, artist and whether it is the song in play. Follows the player: the
// rows are rebuilt when the queue changes, and only the two rows concerned when the current
// song moves on.
class QueueRowsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the player screen")
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  Q_PROPERTY(int currentRow READ currentRow NOTIFY currentRowChanged)

 public:
  enum Role { TitleRole = Qt::UserRole + 1, ArtistRole, CurrentRole, SongIdRole };

  using QAbstractListModel::QAbstractListModel;

  void setPlayer(PlayerService *player);

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int count() const { return m_count; }
  int currentRow() const { return m_current; }

 signals:
  void countChanged();
  void currentRowChanged();

 private:
  void rebuild();
  void followCurrent();

  QPointer<PlayerService> m_player;
  int m_count = 0;
  int m_current = -1;
};
