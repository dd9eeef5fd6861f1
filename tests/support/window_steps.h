#pragma once

// The steps of a road test through the program's own window: the program itself, finding what
// a person sees, clicking, switching tabs and waiting until the window has settled.

#include "app/app_root.h"
#include "platform/secret_store.h"
#include "services/song_audio_handler.h"
#include "services/theme_controller.h"

#include <QPointF>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class PreferenceStore;
namespace TestSupport {
class LibraryEnv;
}

namespace WindowSteps {

// How long one step may take to show in the window on a slow, loaded machine (a sanitizer
// build runs about three times slower, beside other tests and builds): a page sliding in or
// out, a popup opening or closing, a click's answer. Only a failing wait lasts this long.
constexpr int kStepMs = 20000;
// How long a song may take to start or change there: the audio engine starts with the first
// song, and loading a file waits for the engine's thread.
constexpr int kPlayMs = 60000;
// How long an item must keep its place to count as at rest before a click (longer than a frame).
constexpr int kRestMs = 50;

// The program's own log lines of one run: the warnings it printed and the entries it added to
// the crash log. Printed when the test has failed, so that a failure can be read from the
// test's output alone. Several may be active at once (a restart over a program still open).
class RunLog {
 public:
  RunLog();
  ~RunLog();
  RunLog(const RunLog &) = delete;
  RunLog &operator=(const RunLog &) = delete;

  // The warnings so far and the crash log's new entries.
  QString text() const;

 private:
  static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);

  QStringList m_warnings;  // guarded by the handler's lock
  qint64 m_crashLogStart = 0;
};

// The program as it starts: the look loaded from `store`, the audio handler over libmpv (the
// output named by VIREL_AUDIO_OUTPUT), the root and its window. Several may run one after
// the other over the same store, as restarts.
class ProgramWindow {
 public:
  struct Options {
    // Starts in the language the store holds rather than in English.
    bool storedLanguage = false;
    // Where the account keeps its secrets; null: the platform's secret store.
    std::unique_ptr<SecretStore> secrets;
  };

  explicit ProgramWindow(PreferenceStore *store);
  ProgramWindow(PreferenceStore *store, Options options);
  // Waits for the tabs' first loads (the folder sync above all) before their services go.
  ~ProgramWindow();
  ProgramWindow(const ProgramWindow &) = delete;
  ProgramWindow &operator=(const ProgramWindow &) = delete;

  // Loads and shows the window; waits for the player, the language and the account's first
  // load (it reads the secret store, so it must not outlive this program). False on failure.
  bool open();
  QQuickWindow *window() const { return m_window; }
  QQuickItem *content() const { return m_window ? m_window->contentItem() : nullptr; }
  // The first visible item of the window with this object name.
  QQuickItem *item(const QString &name) const;
  AppRoot &root() { return m_root; }
  ThemeController &theme() { return m_theme; }

 private:
  RunLog m_log;  // first in, last out: it also sees what the program says as it ends
  bool m_storedLanguage;
  ThemeController m_theme;
  SongAudioHandler m_handler;
  AppRoot m_root;
  QQmlApplicationEngine m_engine;
  QQuickWindow *m_window = nullptr;
};

// Whether the tabs' library loads (the folder sync above all) have ended: until then they
// still write to the store and read the songs folder of the program that started them.
bool tabsLoaded(QQuickWindow *window);
// What each tab is still doing ("homeScreen: loading, ..."), for a failure's report.
QString tabStates(QQuickWindow *window);

// Options for a start in the language the store holds.
ProgramWindow::Options inStoredLanguage();

// The first visible item below `root` (popups included: they live in the window's overlay,
// under its content item) that `matches`.
QQuickItem *findVisible(QQuickItem *root, const std::function<bool(QQuickItem *)> &matches);

// The first visible item below `root` with this object name.
QQuickItem *named(QQuickItem *root, const QString &name);

// The first visible, not fully transparent item below `root` whose text is `text`.
QQuickItem *showing(QQuickItem *root, const QString &text);

// The row of `list` (a list view) at `index`, once it exists.
QQuickItem *rowOf(QQuickItem *list, int index);

// Whether no popup is open or closing (a tool tip aside: it stays while the pointer rests on its
// item and is in no click's way) and no page is sliding in or out: what a person would wait for
// before the next click.
bool settled(QQuickWindow *window);

// Whether the window has laid out what changed: its content has the window's size (a resize
// reaches it with the window system's event) and no item waits for its polish (layouts and
// positioners place their items then, just before the next frame). Until then an item may not
// be where it is about to be shown.
bool laidOut(QQuickWindow *window);

// The popup named `name` that has finished opening (each screen has its own), or null. A popup
// made by a list's row (a row's menu) is no child object of the window; every open popup's item
// is in the window's overlay, and the popup owns its item.
QObject *openedPopup(QQuickWindow *window, const QString &name);
bool opened(QQuickWindow *window, const QString &name);

// A click in `item`, at `x` from its left edge (its middle when negative), half-way down,
// once the window is laid out: an item that has just appeared (the mini player when a song
// starts) is clicked where it is shown, not where it was before its layout.
void click(QQuickItem *item, qreal x = -1);

// Types `text` (ASCII) into the window's focused item, one key at a time.
void typeText(QQuickWindow *window, const QString &text);

// Selects tab `index` with a click on the navigation bar, once the window has settled.
bool openTab(QQuickWindow *window, int index);

// Chooses `entry` from the menu of row `row` of `list`.
bool chooseFromRowMenu(QQuickItem *list, int row, const QString &entry);

// Songs of `seconds` each (mp3 tones) in the songs folder of `env`, named after `titles`.
bool addSongs(TestSupport::LibraryEnv &env, const QStringList &titles, double seconds);

// Opens the Downloads tab and answers its list once the folder sync listed `count` rows (and
// row `row` is built, when not negative); null when that does not come.
QQuickItem *downloadsList(ProgramWindow &app, int count, int row = -1);

// Plays row `row` of the Downloads tab with a click, once the folder sync listed `count` rows.
bool playFromDownloads(ProgramWindow &app, int count, int row);

// The mini player's title: the song it shows.
QString miniTitle(ProgramWindow &app);

}  // namespace WindowSteps
