// The window's keys against the control that has the focus, through the program's own window:
// each of Space, Ctrl+Left/Right, Ctrl+Up/Down and Esc with the focus on a slider (the
// full-screen player's position), a text field (the search field), a list (the Downloads
// songs, or Up next for Esc) and a button (the mini player's next, or the player's like for
// Esc). A control that uses the key keeps it and the window's shortcut does not act; a key the
// control has no use for is the window's (a list uses the plain arrows, so Ctrl+arrows over it
// are the window's). Each row starts from the same state: "Bravo" of three songs of a minute in
// play at 15 s, the volume at a half.

#include "support/library_env.h"
#include "support/window_steps.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cmath>
#include <memory>

Q_IMPORT_QML_PLUGIN(VirelPlugin)

using TestSupport::await;
using namespace WindowSteps;

namespace {

// What must follow the key.
enum class Outcome {
  // The window's shortcut acts.
  PlayToggles,
  NextSong,
  SongRestartsOrGoesBack,
  VolumeUp,
  VolumeDown,
  PlayerCloses,
  // The focused control uses the key; the window's shortcut does not act.
  SliderForward,
  SliderBack,
  SpaceTyped,
  CursorMoves,
  FieldKeepsIt,
  FieldLeft,
  RowPlays,
  ButtonPressed,
  UpNextCloses,
};

// Where the row's control is shown.
enum class Place { SearchTab, DownloadsTab, Player, UpNext };

// What the program shows and plays at one moment.
struct State {
  QString title;
  bool playing = false;
  double volume = 0;
  qint64 positionMs = 0;
  int depth = 0;
  bool upNext = false;
  int tab = 0;
};

}  // namespace

Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(Place)

class FocusedKeysRoadTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    qputenv("VIREL_AUDIO_OUTPUT", "null");
    m_env = std::make_unique<TestSupport::LibraryEnv>();
    QVERIFY2(addSongs(*m_env, {QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie")}, 60.0),
             "the encoder could not make the songs");
    m_program = std::make_unique<ProgramWindow>(m_env->store.get());
    QVERIFY(m_program->open());
    QVERIFY(downloadsList(*m_program, 3, 2));
    m_songs = await(m_program->root().settings().getLocalSongs());
    std::sort(m_songs.begin(), m_songs.end(),
              [](const LocalSong &a, const LocalSong &b) { return a.title() < b.title(); });
    QCOMPARE(m_songs.size(), 3);
    m_program->window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_program->window()));
  }

  void cleanupTestCase() {
    m_program.reset();
    m_env.reset();
  }

  void keyGoesToTheFocusedControl_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("control");
    QTest::addColumn<Outcome>("outcome");
    const int ctrl = Qt::ControlModifier;
    struct Key {
      const char *name;
      int key;
      int modifiers;
    };
    const Key keys[] = {{"Space", Qt::Key_Space, 0},          {"Ctrl+Right", Qt::Key_Right, ctrl},
                        {"Ctrl+Left", Qt::Key_Left, ctrl},     {"Ctrl+Up", Qt::Key_Up, ctrl},
                        {"Ctrl+Down", Qt::Key_Down, ctrl},     {"Esc", Qt::Key_Escape, 0}};
    // Per key: on the slider, the text field, the list, the button.
    const Outcome outcomes[][4] = {
        {Outcome::PlayToggles, Outcome::SpaceTyped, Outcome::RowPlays, Outcome::ButtonPressed},
        {Outcome::SliderForward, Outcome::CursorMoves, Outcome::NextSong, Outcome::NextSong},
        {Outcome::SliderBack, Outcome::CursorMoves, Outcome::SongRestartsOrGoesBack, Outcome::SongRestartsOrGoesBack},
        {Outcome::SliderForward, Outcome::FieldKeepsIt, Outcome::VolumeUp, Outcome::VolumeUp},
        {Outcome::SliderBack, Outcome::FieldKeepsIt, Outcome::VolumeDown, Outcome::VolumeDown},
        {Outcome::PlayerCloses, Outcome::FieldLeft, Outcome::UpNextCloses, Outcome::PlayerCloses},
    };
    const char *controls[] = {"slider", "text field", "list", "button"};
    for (int k = 0; k < 6; ++k)
      for (int c = 0; c < 4; ++c)
        QTest::addRow("%s on a %s", keys[k].name, controls[c])
            << keys[k].key << keys[k].modifiers << QString::fromLatin1(controls[c]) << outcomes[k][c];
  }
  void keyGoesToTheFocusedControl() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, control);
    QFETCH(Outcome, outcome);
    const bool esc = key == Qt::Key_Escape;
    QQuickWindow *window = m_program->window();

    // The control and the place it is shown in.
    Place place = Place::DownloadsTab;
    QString name;
    if (control == u"slider") {
      place = Place::Player;
      name = QStringLiteral("seekSlider");
    } else if (control == u"text field") {
      place = Place::SearchTab;
      name = QStringLiteral("searchField");
    } else if (control == u"list") {
      place = esc ? Place::UpNext : Place::DownloadsTab;
      name = esc ? QStringLiteral("queueList") : QStringLiteral("downloadsList");
    } else {
      place = esc ? Place::Player : Place::DownloadsTab;
      name = esc ? QStringLiteral("playerLikeButton") : QStringLiteral("nextButton");
    }
    arrange(place);
    if (QTest::currentTestFailed()) return;
    QQuickItem *item = m_program->item(name);
    QVERIFY2(item, qPrintable(name + QStringLiteral(" is not shown")));
    // The list's rows are in the order the songs were added, not by title: Enter and Space start
    // on the row of "Alpha" (a song other than the one in play), the arrows on the second row.
    int startRow = 1;
    if (outcome == Outcome::RowPlays) {
      startRow = -1;
      for (int row = 0; row < 3 && startRow < 0; ++row)
        if (rowOf(item, row) && showing(rowOf(item, row), QStringLiteral("Alpha"))) startRow = row;
      QVERIFY2(startRow >= 0, "no row of the list shows \"Alpha\"");
    }
    if (name == u"downloadsList") item->setProperty("currentIndex", startRow);
    if (name == u"searchField") {
      item->setProperty("text", outcome == Outcome::SpaceTyped ? QString() : QStringLiteral("alpha bravo"));
      item->setProperty("cursorPosition", key == Qt::Key_Right ? 0 : item->property("text").toString().size());
    }
    item->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY2(item->hasActiveFocus(), qPrintable(name + QStringLiteral(" does not take the focus")));
    const int cursor = item->property("cursorPosition").toInt();
    const State before = state();
    QElapsedTimer sinceKey;
    sinceKey.start();

    // The window's own shortcut for the key, when it has one, tells at once that it acted over
    // the control (whether the window's key acted is told by what it does: the window may take
    // it some other way).
    std::unique_ptr<QSignalSpy> shortcut;
    const QString sequence = QKeySequence(key | modifiers).toString();
    if (!esc) {
      for (QObject *child : window->findChildren<QObject *>())
        if (child->inherits("QQuickShortcut") && child->property("sequence").toString() == sequence)
          shortcut = std::make_unique<QSignalSpy>(child, SIGNAL(activated()));
    }

    QTest::keyClick(window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    const bool global = outcome <= Outcome::PlayerCloses;
    if (shortcut && !global)
      QVERIFY2(shortcut->count() == 0,
               qPrintable(QStringLiteral("the window's %1 acted over the focused %2").arg(sequence, control)));
    // Whatever the key must do shows; then nothing else has changed.
    const auto unchanged = [&](State now, State expected) {
      expected.positionMs = now.positionMs;
      return now.title == expected.title && now.playing == expected.playing &&
             std::abs(now.volume - expected.volume) < 0.001 && now.depth == expected.depth &&
             now.upNext == expected.upNext && now.tab == expected.tab;
    };
    State expected = before;
    switch (outcome) {
      case Outcome::PlayToggles:
        expected.playing = !before.playing;
        break;
      case Outcome::NextSong:
        expected.title = QStringLiteral("Charlie");
        break;
      case Outcome::SongRestartsOrGoesBack:
        QTRY_VERIFY2_WITH_TIMEOUT(state().title == u"Alpha" || state().positionMs < 5000,
                                  "the song neither restarted nor went back", kPlayMs);
        expected.title = state().title;
        break;
      case Outcome::VolumeUp:
      case Outcome::VolumeDown:
        expected.volume = before.volume + (outcome == Outcome::VolumeUp ? 0.05 : -0.05);
        break;
      case Outcome::PlayerCloses:
        expected.depth = 1;
        expected.upNext = false;
        break;
      case Outcome::SliderForward:
      case Outcome::SliderBack: {
        // One step is a tenth of the song, 6 s. The song plays on meanwhile: forward counts only
        // what lies beyond the time passed since the key (playing alone never gets there).
        const bool forward = outcome == Outcome::SliderForward;
        QTRY_VERIFY2_WITH_TIMEOUT(forward ? state().positionMs - sinceKey.elapsed() > before.positionMs + 3000
                                          : state().positionMs < before.positionMs - 3000,
                                  "the slider did not move the place in the song", kPlayMs);
        QVERIFY2(state().positionMs > 5000, "the song went back to its start, not one step");
        break;
      }
      case Outcome::SpaceTyped:
        QCOMPARE(item->property("text").toString(), QStringLiteral(" "));
        break;
      case Outcome::CursorMoves:
        QVERIFY2(item->property("cursorPosition").toInt() != cursor, "the cursor did not move in the field");
        QCOMPARE(item->property("text").toString(), QStringLiteral("alpha bravo"));
        break;
      case Outcome::FieldKeepsIt:
        QCOMPARE(item->property("text").toString(), QStringLiteral("alpha bravo"));
        break;
      case Outcome::FieldLeft:
        QTRY_VERIFY2_WITH_TIMEOUT(!item->hasActiveFocus(), "Esc did not leave the field", kStepMs);
        break;
      case Outcome::RowPlays:
        expected.title = QStringLiteral("Alpha");
        expected.playing = true;
        break;
      case Outcome::ButtonPressed:
        expected.title = QStringLiteral("Charlie");
        expected.playing = true;
        break;
      case Outcome::UpNextCloses:
        expected.upNext = false;
        break;
    }
    // A song that must change may take the audio engine's time; anything else shows at once.
    const int waitMs = expected.title != before.title || expected.playing != before.playing ? kPlayMs : kStepMs;
    QTRY_VERIFY2_WITH_TIMEOUT(unchanged(state(), expected), qPrintable(describe(state(), expected)), waitMs);
    // Whatever acts on the player does so within a moment; a shortcut that acted over the
    // control would have shown by now.
    QTest::qWait(300);
    QVERIFY2(unchanged(state(), expected), qPrintable(describe(state(), expected)));
    if (!esc && !global)
      QVERIFY2(item->hasActiveFocus(), "the focused control lost the focus to the key");
  }

 private:
  State state() {
    AppRoot &root = m_program->root();
    State now;
    now.title = root.player()->hasCurrent() ? root.player()->current()->title() : QString();
    now.playing = root.player()->isPlaying();
    now.volume = root.player()->volume();
    now.positionMs = root.player()->positionMs();
    QQuickItem *pages = m_program->window()->findChild<QQuickItem *>(QStringLiteral("pages"));
    now.depth = pages ? pages->property("depth").toInt() : 0;
    QQuickItem *player = m_program->item(QStringLiteral("playerScreen"));
    now.upNext = player && player->property("queueShown").toBool();
    now.tab = root.selectedTab();
    return now;
  }

  static QString describe(const State &now, const State &expected) {
    const auto text = [](const State &s) {
      return QStringLiteral("\"%1\" %2, volume %3, %4 page(s)%5, tab %6")
          .arg(s.title, s.playing ? QStringLiteral("playing") : QStringLiteral("paused"))
          .arg(s.volume, 0, 'f', 2)
          .arg(s.depth)
          .arg(s.upNext ? QStringLiteral(" with Up next") : QString())
          .arg(s.tab);
    };
    return QStringLiteral("the program shows %1 where it must show %2").arg(text(now), text(expected));
  }

  // The same start for every row: "Bravo" in play at 15 s within the three songs, the volume
  // at a half, no page over the tabs, then the row's place shown.
  void arrange(Place place) {
    QQuickWindow *window = m_program->window();
    AppRoot &root = m_program->root();
    root.requestHomePage();
    QTRY_VERIFY_WITH_TIMEOUT(settled(window) && state().depth == 1, kStepMs);
    root.setVolume(0.5);
    await(root.player()->playLocalSongs(m_songs, 1));
    QTRY_VERIFY_WITH_TIMEOUT(state().title == u"Bravo" && state().playing && state().positionMs < 5000, kPlayMs);
    root.seekBy(15000);
    QTRY_VERIFY_WITH_TIMEOUT(state().positionMs >= 14000 && std::abs(state().volume - 0.5) < 0.001, kPlayMs);
    root.setSelectedTab(place == Place::SearchTab ? 1 : 2);
    if (place == Place::Player || place == Place::UpNext) {
      root.requestOpenPlayer();
      QTRY_VERIFY_WITH_TIMEOUT(m_program->item(QStringLiteral("playerScreen")) && settled(window), kStepMs);
      if (place == Place::UpNext) {
        m_program->item(QStringLiteral("playerScreen"))->setProperty("queueShown", true);
        QTRY_VERIFY_WITH_TIMEOUT(m_program->item(QStringLiteral("queueList")), kStepMs);
      }
    }
    QTRY_VERIFY_WITH_TIMEOUT(laidOut(window), kStepMs);
  }

  std::unique_ptr<TestSupport::LibraryEnv> m_env;
  std::unique_ptr<ProgramWindow> m_program;
  QList<LocalSong> m_songs;
};

QTEST_MAIN(FocusedKeysRoadTest)
#include "focused_keys_road_test.moc"
