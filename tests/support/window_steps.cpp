/*
 * Starts the program inside the test process and drives its window with real mouse and key events.
 * A ProgramWindow builds the services, open() shows the window and waits until it can be used, and
 * the free functions then find items, wait for them to rest and click them. The waits run the
 * event loop, so animations and loads go on meanwhile. A failed check inside click() only marks
 * the test as failed, so callers ask QTest::currentTestFailed() afterwards. Meanwhile a RunLog
 * gathers the warnings through one message handler shared by all active logs.
 */
#include "support/window_steps.h"

#include "app/app_window.h"
#include "app/renderer_choice.h"
#include "harness/tab_loads.h"
#include "foundation/crash_log.h"
#include "foundation/large_blocks.h"
#include "platform/mpv_audio_player.h"
#include "services/locale_controller.h"
#include "services/playback_memory.h"
#include "support/audio_fixtures.h"
#include "support/library_env.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

namespace WindowSteps {

namespace {

// Shared by all RunLogs. `lock` guards the list, `previous` and the m_warnings of every log in the
// list, since Qt calls the message handler on whichever thread logs.
struct RunLogs {
  std::mutex lock;
  QList<RunLog *> active;
  QtMessageHandler previous = nullptr;
};

RunLogs &runLogs() {
  static RunLogs logs;
  return logs;
}

// A file that does not exist has size 0, so a crash log first created during the run is shown from
// its beginning.
qint64 crashLogSize() { return QFileInfo(CrashLog::path()).size(); }

}  // namespace

RunLog::RunLog() : m_crashLogStart(crashLogSize()) {
  RunLogs &logs = runLogs();
  std::lock_guard guard(logs.lock);
  // Only the first active log installs the handler. A second installation would get RunLog::handle
  // back as `previous`, and handle() would then forward to itself.
  if (logs.active.isEmpty()) logs.previous = qInstallMessageHandler(&RunLog::handle);
  logs.active.append(this);
}

RunLog::~RunLog() {
  if (QTest::currentTestFailed()) {
    // text() takes the same lock, which is not recursive, so the text is made before the guard
    // below.
    const QByteArray shown = text().toLocal8Bit();
    std::fprintf(stdout, "---- the program's log of this run ----\n%s---- end of the program's log ----\n",
                 shown.constData());
    std::fflush(stdout);
  }
  RunLogs &logs = runLogs();
  std::lock_guard guard(logs.lock);
  logs.active.removeOne(this);
  // The last log to go puts the earlier handler back, so overlapping logs may end in any order.
  if (logs.active.isEmpty()) qInstallMessageHandler(std::exchange(logs.previous, nullptr));
}

QString RunLog::text() const {
  QString out;
  {
    std::lock_guard guard(runLogs().lock);
    // The lock covers just the copying of the warnings; the crash log is read without it.
    for (const QString &warning : m_warnings) out += QStringLiteral("warning: ") + warning + u'\n';
  }
  QFile file(CrashLog::path());
  if (file.open(QIODevice::ReadOnly)) {
    // A log cut meanwhile (it keeps its last lines past its size limit) is shown whole.
    if (file.size() >= m_crashLogStart) file.seek(m_crashLogStart);
    const QByteArray added = file.readAll();
    if (!added.isEmpty()) out += QStringLiteral("crash log (%1):\n").arg(CrashLog::path()) + QString::fromUtf8(added);
  }
  if (out.isEmpty()) out = QStringLiteral("(nothing)\n");
  return out;
}

void RunLog::handle(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  RunLogs &logs = runLogs();
  QtMessageHandler previous = nullptr;
  {
    std::lock_guard guard(logs.lock);
    // Critical and fatal messages are kept too, and text() shows them with the same "warning: "
    // prefix.
    if (type != QtDebugMsg && type != QtInfoMsg)
      for (RunLog *log : std::as_const(logs.active)) log->m_warnings.append(message);
    previous = logs.previous;
  }
  // Forwarded after the lock is released, so other threads can log while the earlier handler
  // writes its output.
  if (previous) previous(type, context, message);
}

ProgramWindow::ProgramWindow(PreferenceStore *store) : ProgramWindow(store, Options{}) {}

// The root gets pointers to the theme and the handler. Both are declared before it, so they exist
// when it is built and outlive it when the members are destroyed in reverse order.
ProgramWindow::ProgramWindow(PreferenceStore *store, Options options)
    : m_storedLanguage(options.storedLanguage),
      m_theme(store),
      m_handler(std::make_unique<MpvAudioPlayer>()),
      m_root(&m_theme, &m_handler, std::move(options.secrets)) {
  // As the program's start does.
  LargeBlocks::giveBackWhenFreed();
  // The renderer the program would choose on this display (before the first window).
  RendererChoice::applyBeforeFirstWindow();
}

ProgramWindow::~ProgramWindow() {
  // This warning goes through the message handler into m_log, which is destroyed last and prints
  // it with the rest.
  if (m_window && QTest::currentTestFailed()) qWarning("Tabs at the failure: %s", qPrintable(tabStates(m_window)));
  if (m_window) {
    const bool loaded = QTest::qWaitFor([this] { return tabsLoaded(m_window); }, 60000);
    if (!loaded) qWarning("The tabs' first loads did not finish; their services go while they run");
  }
  // As at the program's exit: where playing stood is written before the player goes.
  if (m_root.playbackMemory()) m_root.playbackMemory()->saveNow();
  // There may be no player when open() failed early or was never called.
  if (m_root.player()) TestSupport::await(m_root.player()->dispose());
}

bool ProgramWindow::open() {
  // English is chosen through a controller of its own before the window is loaded; the wait below
  // then checks that the root's locale has taken it up. With storedLanguage both are skipped, as
  // the stored language may be either one.
  if (!m_storedLanguage) {
    LocaleController english;
    TestSupport::await(english.setLanguage(true));
  }
  TestSupport::await(m_theme.load());
  // The spy must exist before the window is loaded, or a signal sent during the load would be
  // missed and the last wait would run out.
  QSignalSpy accountLoaded(m_root.account(), &AccountService::changed);
  m_window = AppWindow::load(m_engine, m_root);
  if (!m_window || !QTest::qWaitForWindowExposed(m_window)) return false;
  return QTest::qWaitFor([&] { return m_root.player() && (m_storedLanguage || m_root.locale()->isEnglish()); },
                         kStepMs) &&
         QTest::qWaitFor([&] { return accountLoaded.count() > 0; }, 30000);
}

// One line for the log: a tab busy with "a" and "b" reads "name: a+b", and one with nothing left
// to do "name: loaded".
QString tabStates(QQuickWindow *window) {
  QStringList states{QStringLiteral("loads started: %1")
                         .arg(window->property("screensStarted").toBool() ? QStringLiteral("yes") : QStringLiteral("no"))};
  for (const TabLoads::State &tab : TabLoads::states(window))
    states.append(QStringLiteral("%1: %2").arg(tab.screen, !tab.hasController ? QStringLiteral("no controller")
                                                           : tab.busy.isEmpty() ? QStringLiteral("loaded")
                                                                                : tab.busy.join(u'+')));
  return states.join(QStringLiteral(", "));
}

bool tabsLoaded(QQuickWindow *window) { return !TabLoads::anyBusy(window); }

ProgramWindow::Options inStoredLanguage() {
  ProgramWindow::Options options;
  options.storedLanguage = true;
  return options;
}

QQuickItem *ProgramWindow::item(const QString &name) const { return named(content(), name); }

QQuickItem *findVisible(QQuickItem *root, const std::function<bool(QQuickItem *)> &matches) {
  // An invisible item ends the search of its whole branch, since its children are not visible
  // either. Otherwise the item itself is tried before its children, depth first.
  if (!root || !root->isVisible()) return nullptr;
  if (matches(root)) return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *found = findVisible(child, matches)) return found;
  return nullptr;
}

QQuickItem *named(QQuickItem *root, const QString &name) {
  return findVisible(root, [&](QQuickItem *item) { return item->objectName() == name; });
}

QQuickItem *showing(QQuickItem *root, const QString &text) {
  return findVisible(root, [&](QQuickItem *item) {
    // The property is looked up first because a missing one reads as an empty string, and an item
    // without text would match an empty `text`.
    return item->metaObject()->indexOfProperty("text") >= 0 && item->property("text").toString() == text &&
           item->opacity() > 0;
  });
}

QQuickItem *rowOf(QQuickItem *list, int index) {
  QQuickItem *row = nullptr;
  // The view answers null for a row it has not built, as rows far outside the visible part are;
  // `row` also stays null if the call itself fails.
  QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, index));
  return row;
}

namespace {

// Whether `shown` (an item of the window's overlay) is a tool tip's: it only names what the
// pointer rests on, stays while the pointer does, and never stands in the way of a click.
bool isToolTip(QQuickItem *shown) { return shown->parent() && shown->parent()->inherits("QQuickToolTip"); }

}  // namespace

bool settled(QQuickWindow *window) {
  QQuickItem *content = window->contentItem();
  for (QQuickItem *child : content->childItems()) {
    if (!child->inherits("QQuickOverlay") || !child->isVisible()) continue;
    const QList<QQuickItem *> shown = child->childItems();
    if (std::any_of(shown.begin(), shown.end(), [](QQuickItem *item) { return item->isVisible() && !isToolTip(item); }))
      return false;
  }
  // Without a "pages" item the answer is false, so a wait goes on until the window has built its
  // pages.
  QQuickItem *pages = window->findChild<QQuickItem *>(QStringLiteral("pages"));
  return pages && !pages->property("busy").toBool();
}

QObject *openedPopup(QQuickWindow *window, const QString &name) {
  // Several screens may have a popup of this name, so all are gathered and the open one is picked.
  // A popup found both here and in the overlay does no harm.
  QList<QObject *> popups = window->findChildren<QObject *>(name);
  for (QQuickItem *child : window->contentItem()->childItems()) {
    if (!child->inherits("QQuickOverlay")) continue;
    for (QQuickItem *shown : child->childItems())
      if (shown->parent() && shown->parent()->objectName() == name) popups.append(shown->parent());
  }
  const auto open = std::find_if(popups.begin(), popups.end(),
                                 [](QObject *popup) { return popup->property("opened").toBool(); });
  return open == popups.end() ? nullptr : *open;
}

bool opened(QQuickWindow *window, const QString &name) { return openedPopup(window, name) != nullptr; }

bool laidOut(QQuickWindow *window) {
  return window->contentItem()->size() == QSizeF(window->size()) && !QQuickTest::qIsPolishScheduled(window);
}

// The QVERIFY macros return from this function alone, so a caller learns of a missed click from
// QTest::currentTestFailed().
void click(QQuickItem *item, qreal x) {
  QVERIFY(item);
  QQuickWindow *window = item->window();
  QVERIFY(window);
  // On a loaded machine a test can get here before the window has placed what just changed;
  // the click would land where the item was before (under another item, or nowhere).
  QVERIFY2(QTest::qWaitFor([&] { return laidOut(window); }, kStepMs), "the window did not finish laying out");
  QVERIFY2(item->isVisible() && item->width() > 0 && item->height() > 0, qPrintable(item->objectName()));
  const QPointF local(x < 0 ? item->width() / 2 : x, item->height() / 2);
  // A person clicks what has come to rest: a bar that is still growing or a page still sliding
  // moves the item between the press and the release, and the click is lost.
  QPointF place = item->mapToScene(local);
  const bool resting = QTest::qWaitFor(
      [&] {
        // Each round compares the place with that of kRestMs earlier: an item seen at x 300, 280
        // and 280 rests at the third look. Even an item that never moved costs one such wait.
        QTest::qWait(kRestMs);
        const QPointF now = item->mapToScene(local);
        const bool still = now == place;
        place = now;
        return still;
      },
      kStepMs);
  QVERIFY2(resting, qPrintable(item->objectName() + QStringLiteral(" never came to rest")));
  QTest::mouseClick(window, Qt::LeftButton, {}, place.toPoint());
}

void typeText(QQuickWindow *window, const QString &text) {
  for (const QChar letter : text) QTest::keyClick(window, char(letter.toLatin1()));
}

bool openTab(QQuickWindow *window, int index) {
  if (!QTest::qWaitFor([&] { return settled(window); }, kStepMs)) return false;
  QQuickItem *button = named(window->contentItem(), QStringLiteral("navButton%1").arg(index));
  if (!button) return false;
  click(button);
  // True means that the click was sent; the page may still be sliding in. An earlier failure in
  // the same test also makes this false.
  return !QTest::currentTestFailed();
}

bool chooseFromRowMenu(QQuickItem *list, int row, const QString &entry) {
  // The button is looked for inside the row, because other rows have one of the same name.
  QQuickItem *button = rowOf(list, row) ? named(rowOf(list, row), QStringLiteral("rowMenuButton")) : nullptr;
  if (!button) return false;
  click(button);
  QQuickItem *content = list->window()->contentItem();
  // The menu opens in the window's overlay and not below the list, so the entry is searched from
  // the window's content.
  if (!QTest::qWaitFor([&] { return showing(content, entry) != nullptr; }, kStepMs)) return false;
  click(showing(content, entry));
  return !QTest::currentTestFailed();
}

bool addSongs(TestSupport::LibraryEnv &env, const QStringList &titles, double seconds) {
  QDir().mkpath(env.musicDir());
  for (const QString &title : titles) {
    const QString made = AudioFixtures::tone(QStringLiteral("mp3"), seconds, title);
    // QFile::copy does not overwrite: a title given twice, or already in the folder, ends in
    // false, with the songs copied before it left in place.
    if (made.isEmpty() || !QFile::copy(made, QDir(env.musicDir()).filePath(title + QStringLiteral(".mp3"))))
      return false;
  }
  return true;
}

QQuickItem *downloadsList(ProgramWindow &app, int count, int row) {
  if (!openTab(app.window(), 2)) return nullptr;
  QQuickItem *list = nullptr;
  if (!QTest::qWaitFor([&] {
        // Looked up anew at each try, since the list is not found until its page is visible.
        list = app.item(QStringLiteral("downloadsList"));
        return list && list->property("count").toInt() == count && (row < 0 || rowOf(list, row));
      },
                       30000))
    return nullptr;
  return list;
}

bool playFromDownloads(ProgramWindow &app, int count, int row) {
  QQuickItem *list = downloadsList(app, count, row);
  if (!list) return false;
  // `row` must not be negative here: downloadsList would then not wait for the row, and there
  // would be nothing to click. True does not yet mean that the song plays.
  click(rowOf(list, row), 90);
  return true;
}

QString miniTitle(ProgramWindow &app) {
  QQuickItem *title = app.item(QStringLiteral("miniTitle"));
  // Empty when no mini player is visible, so a wait can poll this from the start.
  return title ? title->property("text").toString() : QString();
}

}  // namespace WindowSteps
