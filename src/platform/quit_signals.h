#pragma once

#include <QObject>

class QSocketNotifier;

// The system's requests to end the program as a normal quit: SIGTERM (a desktop log-out, a
// `kill`), SIGINT (Ctrl+C in a terminal) and SIGHUP (its terminal closed). Without this they
// would end the process on the spot, with no place in the song saved, the store left open and
// the single-instance lock left behind.
//
// The handler only writes the signal's number into a pipe (the one async-signal-safe thing it
// needs); the user-interface thread reads it there once watching has begun and says so with
// received(). Signals that came before are kept until then. On systems without these signals
// (Windows) this does nothing.
class QuitSignals : public QObject {
  Q_OBJECT

 public:
  // Catches the signals from now on. Only one may exist at a time.
  explicit QuitSignals(QObject *parent = nullptr);
  // Gives the signals back their default handling.
  ~QuitSignals() override;
  QuitSignals(const QuitSignals &) = delete;
  QuitSignals &operator=(const QuitSignals &) = delete;

  // Reports the signals caught so far and every later one through received(), from the event
  // loop (the program's main loop, once it runs).
  void startWatching();

 signals:
  // One of the signals arrived (several that come together are told once).
  void received(int signal);

 private:
  void onReadable();

  QSocketNotifier *m_notifier = nullptr;
};
