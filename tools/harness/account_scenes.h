#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>

#include <memory>

class AppRoot;
class QTcpServer;

// The screenshot scenes of the account page, opened from the Settings tab as a user does:
// the sign-in and sign-up forms, the button's ring while a sign-in waits for its answer, the
// signed-in card, the delete dialog, and the page in English. The signed-in scenes sign up on
// the companion server named by VIREL_SCREENSHOT_SERVER (scripts/screenshots starts one).
// Used by the screenshot driver only.
class AccountScenes : public QObject {
  Q_OBJECT

 public:
  AccountScenes(QQuickWindow *window, AppRoot *root, QObject *parent = nullptr);
  ~AccountScenes() override;

  static QStringList names();
  // Opens the page as the scene wants it; the driver captures once it has settled.
  void prepare(const QString &scene);
  // Closes the page and whatever it opened, and signs out.
  void finish();

 private:
  QObject *page() const;
  QObject *controller() const;
  void signIn();
  // Whether the scene shows the signed-in card.
  static bool signedIn(const QString &scene);

  QPointer<QQuickWindow> m_window;
  AppRoot *m_root;
  // Accepts the busy scene's sign-in and never answers it.
  std::unique_ptr<QTcpServer> m_silentServer;
};
