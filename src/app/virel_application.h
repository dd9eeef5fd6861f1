#pragma once

#include <QGuiApplication>

// The program's application object. An exception that escapes a slot or an event handler
// reaches the event loop here: it is written to the crash log and the program goes on, as
// with every other error nobody handled.
class VirelApplication : public QGuiApplication {
  Q_OBJECT

 public:
  VirelApplication(int &argc, char **argv);

  bool notify(QObject *receiver, QEvent *event) override;
};
