#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <functional>

class AppRoot;
class SearchScreenController;

// The screenshot scenes of the Search tab, each in the classic look and with "-gradient" in
// the gradient style: the library list, a typed query, the server's list (one song downloaded,
// one downloading), the server's failure view, online results and the online hint. The
// server scenes use the stand-in server at VIREL_SCREENSHOT_SERVER. Used by the screenshot
// driver only.
class SearchScenes : public QObject {
  Q_OBJECT

 public:
  SearchScenes(QQuickWindow *window, AppRoot *root, QObject *parent = nullptr);

  static QStringList names();
  // Shows the scene; the driver captures the window after it has settled.
  void prepare(const QString &scene);
  // Puts back what prepare() changed (the server address).
  void finish();

 private:
  SearchScreenController *controller() const;
  // Enters `mode` anew (so Server mode loads its list again).
  void enter(int mode);
  void whenServerLoaded(const std::function<void()> &step);
  void showDownloadStates();

  QPointer<QQuickWindow> m_window;
  AppRoot *m_root;
  QString m_server;
  // Accepts the download of the "downloading" row and never answers it.
  QTcpServer m_silent;
  bool m_downloadStarted = false;
};
