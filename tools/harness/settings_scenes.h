#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>

class AppRoot;

// The screenshot scenes of the Settings tab: the window on that tab, scrolled to the part the
// scene shows, with the look, language, profiles or sign-in the scene asks for. finish() puts
// every change back. Used by the screenshot driver only.
class SettingsScenes : public QObject {
  Q_OBJECT

 public:
  SettingsScenes(QQuickWindow *window, AppRoot *root, QObject *parent = nullptr);
  ~SettingsScenes() override;

  static QStringList names();
  void prepare(const QString &scene);
  void finish();

 private:
  QQuickItem *item(const QString &name) const;
  // Scrolls the settings page to the item named `name` once the page has laid out.
  void scrollTo(const QString &name);
  void signIn();

  QPointer<QQuickWindow> m_window;
  AppRoot *m_root;
  QPointer<QObject> m_popup;
  QString m_extraProfileId;
  bool m_tagsShown = false;  // the scene turned song details from tags on
};
