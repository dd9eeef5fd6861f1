#include "platform/quit_signals.h"

#include "foundation/log.h"

#include <QSocketNotifier>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

#if defined(Q_OS_UNIX)

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's two ends: the handler writes, the user-interface thread reads.
int g_pipe[2] = {-1, -1};

// Runs on whichever thread the signal reaches: async-signal-safe calls only.
extern "C" void onQuitSignal(int number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  // A full pipe already holds a request: nothing is lost by dropping this one.
  [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

bool makePipe() {
  if (::pipe(g_pipe) != 0) return false;
  for (const int end : g_pipe) {
    ::fcntl(end, F_SETFD, FD_CLOEXEC);  // not inherited by the programs this one starts
    ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
  }
  return true;
}

void closePipe() {
  for (int &end : g_pipe) {
    if (end >= 0) ::close(end);
    end = -1;
  }
}

}  // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent) {
  Q_ASSERT(g_pipe[0] < 0);
  if (!makePipe()) {
    qCWarning(lcUi, "cannot watch for requests to quit: %s", std::strerror(errno));
    closePipe();
    return;
  }
  struct sigaction action = {};
  action.sa_handler = &onQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // other threads' reads and writes go on undisturbed
  for (const int number : kSignals) ::sigaction(number, &action, nullptr);
}

QuitSignals::~QuitSignals() {
  if (g_pipe[0] < 0) return;
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (const int number : kSignals) ::sigaction(number, &action, nullptr);
  delete m_notifier;
  closePipe();
}

void QuitSignals::startWatching() {
  if (g_pipe[0] < 0 || m_notifier) return;
  m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::onReadable);
}

void QuitSignals::onReadable() {
  unsigned char bytes[64];
  int last = 0;
  for (ssize_t count; (count = ::read(g_pipe[0], bytes, sizeof bytes)) > 0;) last = bytes[count - 1];
  if (last != 0) emit received(last);
}

#else

QuitSignals::QuitSignals(QObject *parent) : QObject(parent) {}
QuitSignals::~QuitSignals() = default;
void QuitSignals::startWatching() {}
void QuitSignals::onReadable() {}

#endif
