#include "app/app_root.h"

#include "app/guarded.h"
#include "services/locale_controller.h"
#include "services/theme_controller.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace {
AppRoot *g_instance = nullptr;
}

AppRoot::AppRoot(ThemeController *theme, QObject *parent)
    : QObject(parent), m_theme(theme), m_locale(new LocaleController(nullptr, this)) {
  g_instance = this;
  connect(m_locale, &LocaleController::changed, this, &AppRoot::navItemsChanged);
}

AppRoot::~AppRoot() {
  if (g_instance == this) g_instance = nullptr;
}

AppRoot *AppRoot::instance() { return g_instance; }

AppRoot *AppRoot::create(QQmlEngine *, QJSEngine *) {
  // Owned by start-up, not by the engine.
  if (g_instance) QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
  return g_instance;
}

void AppRoot::setSelectedTab(int index) {
  if (index < 0 || index >= kTabCount || index == m_selectedTab) return;
  m_selectedTab = index;
  emit selectedTabChanged();
}

void AppRoot::setSearchText(const QString &text) {
  if (text == m_searchText) return;
  m_searchText = text;
  emit searchTextChanged();
}

QVariantList AppRoot::navItems() const {
  auto item = [this](const char *icon, const char *activeIcon, const char *labelKey) {
    return QVariantMap{{QStringLiteral("icon"), QLatin1String(icon)},
                       {QStringLiteral("activeIcon"), QLatin1String(activeIcon)},
                       {QStringLiteral("label"), m_locale->t(QLatin1String(labelKey))}};
  };
  return {item("home", "home", "tab_home"), item("search", "search", "tab_search"),
          item("library_music", "library_music", "tab_downloads"), item("settings", "settings", "tab_settings")};
}

void AppRoot::startLoads() {
  if (m_loadsStarted) return;
  m_loadsStarted = true;
  Guarded::run(m_locale->load(), QStringLiteral("AppRoot -> LocaleController.load"));
}
