/*
 * Tests the logic behind the sheets that add songs to playlists, without any view: it lists
 * playlists and library songs, keeps the ticked selection, writes to the store and reports through
 * signals. A ScreenEnv supplies the settings and the songs folder, and the Picker helper records
 * what is told. Tests that tick songs first add files, scan them and read the library, because
 * reading the library empties the selection. Results are checked both in the store and in the
 * recorded signals.
 */
#include "support/screen_env.h"
#include "widgets/playlist_picker.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using TestSupport::await;
using TestSupport::ScreenEnv;

namespace {

// Joins a picker with a record of its signals. The connected lambdas hold `this`, so a Picker must
// stay where it was built and not be moved. `env` must outlive it, since the picker keeps a
// pointer to the settings.
struct Picker {
  // Held by pointer so that a test can destroy the picker alone, while the records stay readable.
  std::unique_ptr<PlaylistPicker> picker = std::make_unique<PlaylistPicker>();
  QStringList messages;
  int finished = 0;

  explicit Picker(ScreenEnv &env) {
    picker->setSettings(&env.settings);
    QObject::connect(picker.get(), &PlaylistPicker::message, picker.get(),
                     [this](const QString &text) { messages.append(text); });
    QObject::connect(picker.get(), &PlaylistPicker::finished, picker.get(), [this] { ++finished; });
  }
  PlaylistPicker *operator->() const { return picker.get(); }
};

}  // namespace

class PlaylistPickerTest : public QObject {
  Q_OBJECT

 private slots:
  void addToPlaylistTellsEvenForADuplicate() {
    ScreenEnv env;
    const Playlist mix = await(env.settings.createPlaylist(QStringLiteral("Mix")));
    Picker picker(env);
    await(picker->readPlaylists());
    QCOMPARE(picker->playlists().size(), 1);
    // The second round adds a song the playlist already has: the stored list still holds "s1"
    // once, yet the message and the finished signal come both times.
    for (int i = 0; i < 2; ++i) await(picker->addSong(mix.id(), mix.name(), QStringLiteral("s1")));
    QCOMPARE(await(env.settings.getPlaylist(mix.id()))->songIds(), QStringList{QStringLiteral("s1")});
    QCOMPARE(picker.messages, QStringList(2, QStringLiteral("Added to \"Mix\"")));
    QCOMPARE(picker.finished, 2);
  }

  void createFromTheSheetAddsTheSong_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("songId");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("from the sheet") << QStringLiteral("Road") << QStringLiteral("s1") << QStringLiteral("Road")
                                    << QStringList{QStringLiteral("Added to \"Road\"")};
    // A name of nothing but spaces counts as no name, and the default "Yeni Liste" is used for
    // both the playlist and the message.
    QTest::newRow("only spaces") << QStringLiteral("   ") << QStringLiteral("s1") << QStringLiteral("Yeni Liste")
                                 << QStringList{QStringLiteral("Added to \"Yeni Liste\"")};
    // An empty song id means that only the playlist is wanted: it is created without songs and no
    // "Added" message follows, but created and finished are still emitted once each.
    QTest::newRow("from the Home button") << QStringLiteral("Empty") << QString() << QStringLiteral("Empty")
                                          << QStringList();
  }
  void createFromTheSheetAddsTheSong() {
    QFETCH(QString, typed);
    QFETCH(QString, songId);
    QFETCH(QString, name);
    QFETCH(QStringList, messages);
    ScreenEnv env;
    Picker picker(env);
    QSignalSpy created(picker.picker.get(), &PlaylistPicker::created);
    await(picker->create(typed, songId));
    const QList<Playlist> playlists = await(env.settings.getPlaylists());
    QCOMPARE(playlists.size(), 1);
    QCOMPARE(playlists.first().name(), name);
    QCOMPARE(playlists.first().songIds(), songId.isEmpty() ? QStringList() : QStringList{songId});
    QCOMPARE(picker.messages, messages);
    QCOMPARE(created.count(), 1);
    QCOMPARE(picker.finished, 1);
  }

  // Ticked C, A, B: added as C, A, B.
  void tickedSongsAreAddedInTickingOrder() {
    ScreenEnv env;
    for (const char *name : {"A.mp3", "B.mp3", "C.mp3", "D.mp3"}) env.addFile(QString::fromLatin1(name));
    env.scan();
    const Playlist mix = await(env.settings.createPlaylist(QStringLiteral("Mix")));
    Picker picker(env);
    // Has to come before the ticking, as each read starts with an empty selection.
    await(picker->readLibrary());
    QCOMPARE(picker->librarySongs()->count(), 4);
    const QString a = env.songTitled("A").id(), b = env.songTitled("B").id(), c = env.songTitled("C").id(),
                  d = env.songTitled("D").id();
    // The selection goes C; C, D; C, D, A; C, A once D is unticked; then C, A, B. Removing D
    // leaves the others in their order, and B goes to the end rather than to its place in the
    // library.
    picker->toggle(c);
    picker->toggle(d);
    picker->setTicked(a, true);
    picker->toggle(d);  // unticked again
    picker->toggle(b);
    QCOMPARE(picker->selection(), (QStringList{c, a, b}));
    QCOMPARE(picker->selectedCount(), 3);
    // The marks the rows show are kept in the song list apart from the selection, so both are
    // checked.
    QVERIFY(picker->librarySongs()->isMarked(c));
    QVERIFY(!picker->librarySongs()->isMarked(d));

    // The message is told only while the sheet is open; additionsAfterTheSheetClosedTellNothing()
    // shows the other side.
    picker->setSheetOpen(true);
    QSignalSpy closeSheet(picker.picker.get(), &PlaylistPicker::songsAdded);
    await(picker->addSongs(mix.id()));
    QCOMPARE(await(env.settings.getPlaylist(mix.id()))->songIds(), (QStringList{c, a, b}));
    QCOMPARE(closeSheet.count(), 1);
    QCOMPARE(picker.messages, QStringList{QStringLiteral("3 songs added")});
  }

  void untickingEverythingLeavesNothingSelected() {
    ScreenEnv env;
    env.addFile(QStringLiteral("A.mp3"));
    env.scan();
    Picker picker(env);
    await(picker->readLibrary());
    const QString a = env.songTitled("A").id();
    picker->toggle(a);
    // setTicked() sets a given state, while toggle() turns the present one round.
    picker->setTicked(a, false);
    QCOMPARE(picker->selectedCount(), 0);
    // Opening again starts with an empty selection.
    picker->toggle(a);
    // A second read stands for opening the sheet again: both the selection and the row's mark must
    // be gone, or a row would look ticked without being added.
    await(picker->readLibrary());
    QCOMPARE(picker->selectedCount(), 0);
    QVERIFY(!picker->librarySongs()->isMarked(a));
  }

  // Additions finishing after the sheet closed still happen but tell nothing.
  void additionsAfterTheSheetClosedTellNothing() {
    ScreenEnv env;
    env.addFile(QStringLiteral("A.mp3"));
    env.scan();
    const Playlist mix = await(env.settings.createPlaylist(QStringLiteral("Mix")));
    Picker picker(env);
    await(picker->readLibrary());
    picker->toggle(env.songTitled("A").id());
    // Closed before the addition starts, so the result does not depend on which of the two ends
    // first.
    picker->setSheetOpen(false);
    await(picker->addSongs(mix.id()));
    QCOMPARE(await(env.settings.getPlaylist(mix.id()))->songIds().size(), 1);
    QVERIFY(picker.messages.isEmpty());
    QCOMPARE(picker.finished, 0);
  }

  // The calling view went away while the library was read: nothing opens.
  void viewGoneWhileReadingOpensNothing() {
    ScreenEnv env;
    env.addFile(QStringLiteral("A.mp3"));
    env.scan();
    Picker picker(env);
    bool opened = false;
    QObject::connect(picker.picker.get(), &PlaylistPicker::librarySongsReady, picker.picker.get(), [&] { opened = true; });
    TestSupport::WorkerGate gate;
    // The coroutine starts running at once and stops at its first wait. It is kept rather than
    // awaited here, so that the picker can go while the read is pending.
    QCoro::Task<> reading = picker->readLibrary();
    QVERIFY(!opened);
    // The order matters: the picker is destroyed first and only then is the gate released, so the
    // read resumes with its owner gone and may no longer touch it or emit librarySongsReady.
    picker.picker.reset();
    gate.release();
    // Runs the read to its end before the last check; otherwise `opened` could be false merely
    // because nothing had happened yet.
    await(std::move(reading));
    QVERIFY(!opened);
  }
};

QTEST_MAIN(PlaylistPickerTest)
#include "playlist_picker_test.moc"
