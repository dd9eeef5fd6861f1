#pragma once

#include "app/app_services.h"
#include "services/music_groups.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <QtQml/qqmlregistration.h>

// The artists and albums whose names hold a search text, for the library search: a few of
// each, in the groups' order, matched as the songs are (case folded the same way). It follows
// the groups as they are made anew.
class GroupSearchController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(LibraryGroups *groups READ groups WRITE setGroups NOTIFY groupsChanged)
  // The root's services: their groups (`services: controller.services`).
  Q_PROPERTY(AppServices *services READ services WRITE setServices NOTIFY groupsChanged)
  // The search text as typed (trimmed here); empty matches nothing.
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
  // Each artist: name, albumCount, songCount, cover.
  Q_PROPERTY(QVariantList artists READ artists NOTIFY matchesChanged)
  // Each album: as BrowseRowsModel::albumValue.
  Q_PROPERTY(QVariantList albums READ albums NOTIFY matchesChanged)

 public:
  static constexpr int kMost = 5;

  using QObject::QObject;

  LibraryGroups *groups() const { return m_groups; }
  void setGroups(LibraryGroups *groups);
  AppServices *services() const { return m_services; }
  void setServices(AppServices *services) {
    m_services = services;
    setGroups(services ? services->groups() : nullptr);
  }
  QString query() const { return m_query; }
  void setQuery(const QString &query);
  QVariantList artists() const { return m_artists; }
  QVariantList albums() const { return m_albums; }

 signals:
  void groupsChanged();
  void queryChanged();
  void matchesChanged();

 private:
  void match();

  QPointer<LibraryGroups> m_groups;
  QPointer<AppServices> m_services;
  QString m_query;
  QVariantList m_artists;
  QVariantList m_albums;
};
