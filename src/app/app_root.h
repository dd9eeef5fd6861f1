#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "services/locale_controller.h"
#include "services/theme_controller.h"

// The application root's state: the long-lived services (created once, owned here for the
// whole run), the selected tab and the search text shared by the Search screen and the
// navigation bar. Views reach it as the QML singleton AppRoot.
class AppRoot : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(ThemeController *theme READ theme CONSTANT)
  Q_PROPERTY(LocaleController *locale READ locale CONSTANT)
  Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
  Q_PROPERTY(QVariantList navItems READ navItems NOTIFY navItemsChanged)

 public:
  static constexpr int kTabCount = 4;

  // `theme` comes from start-up, already loaded; not owned.
  explicit AppRoot(ThemeController *theme, QObject *parent = nullptr);
  ~AppRoot() override;

  // The one root of the process, handed to QML.
  static AppRoot *instance();
  static AppRoot *create(class QQmlEngine *, class QJSEngine *);

  ThemeController *theme() const { return m_theme; }
  LocaleController *locale() const { return m_locale; }

  int selectedTab() const { return m_selectedTab; }
  void setSelectedTab(int index);

  const QString &searchText() const { return m_searchText; }
  void setSearchText(const QString &text);

  // The four tab items (icon, activeIcon, label) with labels in the current language.
  QVariantList navItems() const;

  // First showing: start the profile, account and language loads without waiting.
  Q_INVOKABLE void startLoads();

 signals:
  void selectedTabChanged();
  void searchTextChanged();
  void navItemsChanged();

 private:
  ThemeController *m_theme;
  LocaleController *m_locale;
  int m_selectedTab = 0;
  QString m_searchText;
  bool m_loadsStarted = false;
};
