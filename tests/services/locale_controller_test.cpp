/*
 * Checks the program's English and Turkish texts, from the translation sources up to their use in
 * script. The first tests parse the .ts files and hold them against each other and against what
 * TextTable returns. The later ones drive LocaleController over a PreferenceStore on a temporary
 * file: filling placeholders, looking texts up, loading the stored choice, switching, and calling
 * from a QJSEngine. Each test starts with a fresh store; those that need a stored language write
 * the key first and call load() afterwards.
 */
#include "services/locale_controller.h"
#include "services/preference_store.h"
#include "services/text_table.h"

#include <QFile>
#include <QJSEngine>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <memory>

namespace {

// Holds "en" once English is chosen and "tr" once Turkish is; with nothing or anything else
// stored, load() ends in Turkish.
const QString kLocaleKey = QStringLiteral("app_locale");

// The result is a set of names without their braces, so order and repeats do not count: "{a}-{a}"
// gives just a.
QSet<QString> placeholders(const QString &text) {
  static const QRegularExpression pattern(QStringLiteral(R"(\{(\w+)\})"));
  QSet<QString> names;
  for (const QRegularExpressionMatch &match : pattern.globalMatch(text)) names.insert(match.captured(1));
  return names;
}

// Counts repeats too, unlike placeholders(): "{a}-{a}" gives 2, the number its opening and closing
// braces are compared with.
qsizetype placeholderCount(const QString &text) {
  static const QRegularExpression pattern(QStringLiteral(R"(\{\w+\})"));
  return text.count(pattern);
}

// A translation file's texts by id: a text's plural forms, or its one form.
using Catalogue = QMap<QString, QStringList>;

// An empty catalogue stands for failure: a file that does not open, an id that appears twice and
// malformed XML all return one. everyKeyIsInBothLanguagesOnce() turns that into a failed test, as
// it wants English filled and both key sets equal.
Catalogue readCatalogue(const QString &language) {
  QFile file(QStringLiteral(VIREL_SOURCE_DIR "/translations/virel_%1.ts").arg(language));
  if (!file.open(QIODevice::ReadOnly)) return {};
  Catalogue texts;
  QXmlStreamReader xml(&file);
  QString id;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == u"message") {
      id = xml.attributes().value(QStringLiteral("id")).toString();
      if (texts.contains(id)) {
        qWarning("%s: %s twice", qPrintable(language), qPrintable(id));
        return {};
      }
      // Naming the id creates its entry with an empty list, so a message without a translation
      // still counts as a key, and a second message with the same id is noticed.
      texts[id];
    } else if (xml.name() == u"translation") {
      // Either the text itself or its plural forms.
      QString own;
      // Walks on to the closing translation tag; atEnd() also stops the loop on broken XML.
      // readElementText() ends at the close of its own numerusform, so the same loop finds the
      // next form, while own gathers only the text between the forms.
      while (!xml.atEnd() && !(xml.readNext() == QXmlStreamReader::EndElement && xml.name() == u"translation")) {
        if (xml.isCharacters()) own += xml.text();
        if (xml.isStartElement() && xml.name() == u"numerusform") texts[id].append(xml.readElementText());
      }
      // If plural forms were found, own is dropped. Otherwise it is the one form, and an empty
      // translation becomes a list holding one empty text, which the key test rejects.
      texts[id].append(texts[id].isEmpty() ? QStringList{own} : QStringList{});
    }
  }
  if (xml.hasError()) qWarning("%s: %s", qPrintable(language), qPrintable(xml.errorString()));
  return xml.hasError() ? Catalogue{} : texts;
}

}  // namespace

using StoredValue = std::optional<PreferenceStore::Value>;
// Lets QtTest carry the type in a data column, for addColumn and QFETCH. The macro specializes a
// Qt template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(StoredValue)

class LocaleControllerTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  // Declared after m_dir and so destroyed before it: the store is gone before the directory is
  // removed.
  std::unique_ptr<PreferenceStore> m_store;

  QString storeFile() const { return m_dir.filePath(QStringLiteral("prefs.sqlite")); }

 private slots:
  // QtTest runs this before each test function and each data row. They share m_dir, so the file
  // left by the previous run is deleted here; cleanup() has already destroyed the store that used
  // it.
  void init() {
    QVERIFY(m_dir.isValid());
    QFile::remove(storeFile());
    m_store = std::make_unique<PreferenceStore>(storeFile());
  }
  void cleanup() { m_store.reset(); }

  // --- the text table ---

  void everyKeyIsInBothLanguagesOnce() {
    const Catalogue english = readCatalogue(QStringLiteral("en"));
    const Catalogue turkish = readCatalogue(QStringLiteral("tr"));
    QVERIFY(!english.isEmpty());
    // Comparing the whole key sets also finds an id that only Turkish has, which the loop over the
    // English entries below would miss.
    QCOMPARE(QSet<QString>(turkish.keyBegin(), turkish.keyEnd()), QSet<QString>(english.keyBegin(), english.keyEnd()));
    for (auto it = english.cbegin(); it != english.cend(); ++it) {
      // The compiled catalogues give the texts of the files, in every plural form.
      for (const auto &[language, file] : {std::pair{TextTable::Language::English, it.value()},
                                           std::pair{TextTable::Language::Turkish, turkish.value(it.key())}}) {
        // In Qt's comparison QString() equals any empty text, so this rejects a form left blank as
        // well as an id with no forms at all.
        QVERIFY2(!file.isEmpty() && !file.contains(QString()), qPrintable(it.key()));
        // Without a count, or with 1, the first form is expected; with 7, the last. Where a text
        // has a single form, first() and last() are the same, so the count must make no
        // difference.
        QCOMPARE(TextTable::text(language, it.key()), file.first());
        QCOMPARE(TextTable::text(language, it.key(), 1), file.first());
        QCOMPARE(TextTable::text(language, it.key(), 7), file.last());
      }
    }
  }

  void bothLanguagesUseTheSamePlaceholders() {
    static const QSet<QString> known = {QStringLiteral("count"), QStringLiteral("error"), QStringLiteral("name"),
                                        QStringLiteral("path"),  QStringLiteral("profile"), QStringLiteral("title"),
                                        QStringLiteral("reason"), QStringLiteral("moved"),  QStringLiteral("artist"),
                                        QStringLiteral("position"), QStringLiteral("length"), QStringLiteral("duration")};
    const Catalogue english = readCatalogue(QStringLiteral("en"));
    const Catalogue turkish = readCatalogue(QStringLiteral("tr"));
    for (auto it = english.cbegin(); it != english.cend(); ++it) {
      // The last English form sets the names, and each form in both languages must then carry the
      // same set. A singular that spelled out its number instead of using {count} would fail.
      const QSet<QString> names = placeholders(it.value().last());
      // Given a set, contains() asks whether all of its names are in known, so a misspelt name
      // fails even when both languages share it.
      QVERIFY2(known.contains(names), qPrintable(it.key()));
      for (const QString &text : it.value() + turkish.value(it.key())) {
        QVERIFY2(placeholders(text) == names, qPrintable(it.key() + QStringLiteral(": ") + text));
        // Every brace belongs to a placeholder: a stray one would show up on screen.
        QVERIFY2(text.count(u'{') == placeholderCount(text) && text.count(u'}') == placeholderCount(text),
                 qPrintable(text));
      }
    }
  }

  // Texts with quotes, line breaks, placeholders and the server address, as the user sees them.
  void tellingEntries_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("turkish");
    // Asked of the table rather than written out, so the rows below check that the sentence
    // carries the same address as the hint.
    const QString address = TextTable::defaultServerAddress();
    QTest::newRow("quotes around a placeholder")
        << "delete_profile_confirm" << "All music in the \"{profile}\" profile will be deleted. Are you sure?"
        << "\"{profile}\" profilindeki tüm müzikler silinecek. Emin misin?";
    QTest::newRow("line break") << "playlist_empty"
                                << "No songs in this playlist yet.\nUse \"Add to playlist\" from a song."
                                << "Bu listede henüz şarkı yok.\nŞarkılardan \"Listeye ekle\" ile doldur.";
    // Upper-casing "profiller" without regard to language would give a plain I; Turkish needs the
    // dotted İ.
    QTest::newRow("dotted capital I") << "sec_profiles" << "PROFILES" << "PROFİLLER";
    QTest::newRow("address hint") << "server_address_hint" << address << address;
    QTest::newRow("address in a sentence")
        << "account_info" << "One account: web (" + address + ") and this app share the same login."
        << "Tek hesap: web (" + address + ") ve bu uygulama ortak giriş kullanır.";
    QTest::newRow("same in both") << "turkish" << "Türkçe" << "Türkçe";
  }

  void tellingEntries() {
    QFETCH(QString, key);
    QFETCH(QString, english);
    QFETCH(QString, turkish);
    QCOMPARE(TextTable::text(TextTable::Language::English, key), english);
    QCOMPARE(TextTable::text(TextTable::Language::Turkish, key), turkish);
    QVERIFY(TextTable::defaultServerAddress().startsWith(QStringLiteral("http://127.0.0.1:3000")));
  }

  // --- placeholder replacement ---

  void fillPlaceholders_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one value") << "{count} songs" << QVariantMap{{"count", 3}} << "3 songs";
    QTest::newRow("value of another name: left in place")
        << "Delete \"{title}\" from this device?" << QVariantMap{{"name", "x"}} << "Delete \"{title}\" from this device?";
    QTest::newRow("empty map") << "{count} songs" << QVariantMap{} << "{count} songs";
    QTest::newRow("same name twice") << "{a}-{a}" << QVariantMap{{"a", "1"}} << "1-1";
    QTest::newRow("several names") << "{name} ({path}): {error}"
                                   << QVariantMap{{"name", "N"}, {"path", "/p"}, {"error", "E"}} << "N (/p): E";
    // Replacement is a single pass: {a} turns into {b} and the scan goes on behind it, so the
    // inserted {b} stays while the one from the text becomes B.
    QTest::newRow("inserted placeholder not replaced again")
        << "{a}{b}" << QVariantMap{{"a", "{b}"}, {"b", "B"}} << "{b}B";
    QTest::newRow("value naming itself") << "{a}" << QVariantMap{{"a", "{a}"}} << "{a}";
    // A regex replacement string could take \1 for a captured group; the value must arrive
    // character for character.
    QTest::newRow("regex-looking value inserted literally")
        << "<{a}>" << QVariantMap{{"a", R"(\1 $0 ${a} \\)"}} << R"(<\1 $0 ${a} \\>)";
    QTest::newRow("empty value") << "[{a}]" << QVariantMap{{"a", ""}} << "[]";
    // Only the inner {a} is a placeholder; the outer braces are plain text and stay around the 1.
    QTest::newRow("doubled braces") << "{{a}}" << QVariantMap{{"a", "1"}} << "{1}";
    QTest::newRow("brace before a placeholder") << "{{a}" << QVariantMap{{"a", "1"}} << "{1";
    // A name needs at least one character, so {} stays although the map has a value under the
    // empty name. In the next row the space keeps {a b} from being a placeholder in the same way.
    QTest::newRow("empty braces") << "{}{a}" << QVariantMap{{"a", "1"}, {"", "x"}} << "{}1";
    QTest::newRow("space in name") << "{a b}" << QVariantMap{{"a b", "x"}} << "{a b}";
    QTest::newRow("unclosed") << "x {a" << QVariantMap{{"a", "1"}} << "x {a";
    QTest::newRow("digits and underscores") << "{x_1}{2}" << QVariantMap{{"x_1", "A"}, {"2", "B"}} << "AB";
    QTest::newRow("missing then present") << "{b}{a}" << QVariantMap{{"a", "1"}} << "{b}1";
    QTest::newRow("unicode around") << "«{name}» indirildi." << QVariantMap{{"name", "Şarkı"}} << "«Şarkı» indirildi.";
  }

  void fillPlaceholders() {
    QFETCH(QString, text);
    QFETCH(QVariantMap, values);
    QFETCH(QString, expected);
    QCOMPARE(LocaleController::fillPlaceholders(text, values), expected);
  }

  // --- look-up ---

  void lookUp_data() {
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("withValues");
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("expected");
    QTest::newRow("english with value") << true << "songs_count" << true << QVariantMap{{"count", 3}} << "3 songs";
    QTest::newRow("english, one") << true << "songs_count" << true << QVariantMap{{"count", 1}} << "1 song";
    // English takes its singular for 1 only, so 0 gets the plural form.
    QTest::newRow("english, none") << true << "songs_count" << true << QVariantMap{{"count", 0}} << "0 songs";
    QTest::newRow("turkish, one") << false << "songs_count" << true << QVariantMap{{"count", 1}} << "1 şarkı";
    QTest::newRow("english, one added") << true << "n_added" << true << QVariantMap{{"count", 1}} << "1 song added";
    QTest::newRow("turkish with value") << false << "songs_count" << true << QVariantMap{{"count", 3}} << "3 şarkı";
    // With no count to choose by, the first form is taken: the English singular, its placeholder
    // unfilled.
    QTest::newRow("no value map: placeholder visible")
        << true << "songs_count" << false << QVariantMap{} << "{count} song";
    QTest::newRow("value for another name")
        << true << "delete_song_confirm" << true << QVariantMap{{"name", "x"}} << "Delete \"{title}\" from this device?";
    QTest::newRow("unknown key: the key") << true << "no_such_key" << false << QVariantMap{} << "no_such_key";
    QTest::newRow("unknown key, turkish") << false << "no_such_key" << true << QVariantMap{{"a", "1"}} << "no_such_key";
    QTest::newRow("key differs only in case") << false << "Tab_Home" << false << QVariantMap{} << "Tab_Home";
    QTest::newRow("turkish plain") << false << "tab_downloads" << false << QVariantMap{} << "İndirilenler";
  }

  void lookUp() {
    QFETCH(bool, english);
    QFETCH(QString, key);
    QFETCH(bool, withValues);
    QFETCH(QVariantMap, values);
    QFETCH(QString, expected);
    // Turkish rows store nothing and rely on the default language.
    if (english) m_store->setString(kLocaleKey, QStringLiteral("en"));
    LocaleController locale(m_store.get());
    locale.load();
    QCOMPARE(locale.isEnglish(), english);
    QCOMPARE(withValues ? locale.t(key, values) : locale.t(key), expected);
  }

  // --- loading the stored choice ---

  void load_data() {
    QTest::addColumn<StoredValue>("stored");
    QTest::addColumn<bool>("english");
    QTest::newRow("nothing stored") << StoredValue() << false;
    QTest::newRow("en") << StoredValue(QStringLiteral("en")) << true;
    QTest::newRow("tr") << StoredValue(QStringLiteral("tr")) << false;
    // Only the exact text "en" means English. Case, a region suffix or a trailing space is not
    // normalized away, so this row and the similar ones below end in Turkish.
    QTest::newRow("upper case EN") << StoredValue(QStringLiteral("EN")) << false;
    QTest::newRow("other language") << StoredValue(QStringLiteral("de")) << false;
    QTest::newRow("en with region") << StoredValue(QStringLiteral("en_US")) << false;
    QTest::newRow("en with space") << StoredValue(QStringLiteral("en ")) << false;
    QTest::newRow("empty text") << StoredValue(QString()) << false;
    // A value of another type counts as no choice, even a list whose single entry is "en".
    QTest::newRow("list holding en") << StoredValue(QStringList{QStringLiteral("en")}) << false;
    QTest::newRow("a number") << StoredValue(qint64(1)) << false;
    QTest::newRow("a boolean") << StoredValue(true) << false;
  }

  void load() {
    QFETCH(StoredValue, stored);
    QFETCH(bool, english);
    // An empty optional leaves the key absent, and the last comparison of the test then checks
    // that load() did not create it.
    if (stored) m_store->setValue(kLocaleKey, *stored);
    LocaleController locale(m_store.get());
    QSignalSpy spy(&locale, &LocaleController::changed);
    locale.load();
    QCOMPARE(locale.isEnglish(), english);
    QCOMPARE(spy.count(), 1);  // also when nothing changed
    QCOMPARE(locale.t(QStringLiteral("tab_home")), english ? QStringLiteral("Home") : QStringLiteral("Ana Sayfa"));
    // Loading never writes.
    QCOMPARE(m_store->value(kLocaleKey), stored);
  }

  // One controller loads twice: when the key is gone, the second load must return to Turkish
  // instead of keeping the English of the first.
  void loadFollowsTheStoredValueEachTime() {
    LocaleController locale(m_store.get());
    m_store->setString(kLocaleKey, QStringLiteral("en"));
    locale.load();
    QVERIFY(locale.isEnglish());
    m_store->remove(kLocaleKey);
    locale.load();
    QVERIFY(!locale.isEnglish());
  }

  // --- switching ---

  void switchingNotifiesBeforeStoring() {
    LocaleController locale(m_store.get());
    locale.load();
    // Records what the store held at the moment of each notification, which makes the order of
    // telling and storing visible.
    QList<std::optional<QString>> storedWhenNotified;
    connect(&locale, &LocaleController::changed, this,
            [&] { storedWhenNotified.append(m_store->getString(kLocaleKey)); });

    locale.setLanguage(true);
    QVERIFY(locale.isEnglish());
    QCOMPARE(locale.t(QStringLiteral("tab_home")), QStringLiteral("Home"));
    // First switch: the listener found nothing stored, and "en" is there once setLanguage() has
    // returned.
    QCOMPARE(storedWhenNotified, QList<std::optional<QString>>{std::nullopt});
    QCOMPARE(m_store->getString(kLocaleKey), std::optional<QString>(QStringLiteral("en")));

    locale.setLanguage(false);
    QVERIFY(!locale.isEnglish());
    QCOMPARE(storedWhenNotified.size(), 2);
    // Second switch: the listener still found the "en" of the first one, and "tr" replaced it only
    // afterwards.
    QCOMPARE(storedWhenNotified[1], std::optional<QString>(QStringLiteral("en")));
    QCOMPARE(m_store->getString(kLocaleKey), std::optional<QString>(QStringLiteral("tr")));
  }

  void choosingTheActiveLanguageDoesNothing() {
    // Turkish by default: choosing Turkish again writes nothing and notifies nobody.
    LocaleController locale(m_store.get());
    QSignalSpy spy(&locale, &LocaleController::changed);
    locale.setLanguage(false);
    QCOMPARE(spy.count(), 0);
    QVERIFY(!m_store->contains(kLocaleKey));

    // English loaded from a stored value in another form stays untouched too.
    m_store->setString(kLocaleKey, QStringLiteral("en"));
    locale.load();
    spy.clear();
    // The store now differs from the language in memory. setLanguage(true) must compare with the
    // latter; going by the store it would see a change and overwrite "kept".
    m_store->setString(kLocaleKey, QStringLiteral("kept"));
    locale.setLanguage(true);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(m_store->getString(kLocaleKey), std::optional<QString>(QStringLiteral("kept")));
  }

  void choiceSurvivesARestart() {
    {
      // The inner block ends the controller before the store it was given is destroyed.
      LocaleController locale(m_store.get());
      locale.setLanguage(true);
    }
    // Needed before the next line: make_unique builds the new store before the assignment frees
    // the old one, so without this two stores would have the same file open.
    m_store.reset();  // flushes
    m_store = std::make_unique<PreferenceStore>(storeFile());
    LocaleController locale(m_store.get());
    locale.load();
    QVERIFY(locale.isEnglish());
  }

  void usesTheProcessWideStoreByDefault() {
    PreferenceStore::setInstance(m_store.get());
    m_store->setString(kLocaleKey, QStringLiteral("en"));
    LocaleController locale;
    locale.load();
    QVERIFY(locale.isEnglish());
    locale.setLanguage(false);
    QCOMPARE(m_store->getString(kLocaleKey), std::optional<QString>(QStringLiteral("tr")));
    // cleanup() is about to destroy m_store, so the process-wide pointer to it is cleared first.
    PreferenceStore::setInstance(nullptr);
  }

  // --- as views use it from script ---

  void scriptLookUp() {
    m_store->setString(kLocaleKey, QStringLiteral("en"));
    LocaleController locale(m_store.get());
    locale.load();
    QJSEngine engine;
    // The controller lives on the stack. Without this the engine would take ownership of a
    // parentless object handed to newQObject() and could delete it during garbage collection.
    QJSEngine::setObjectOwnership(&locale, QJSEngine::CppOwnership);
    engine.globalObject().setProperty(QStringLiteral("L"), engine.newQObject(&locale));
    // The script object {count: 3} has to arrive as the value map, and its number has to choose
    // the plural form.
    QCOMPARE(engine.evaluate(QStringLiteral("L.t('songs_count', {count: 3})")).toString(), QStringLiteral("3 songs"));
    QCOMPARE(engine.evaluate(QStringLiteral("L.t('songs_count')")).toString(), QStringLiteral("{count} song"));
    QCOMPARE(engine.evaluate(QStringLiteral("L.t('folder_open_failed', {path: 'C:/x'})")).toString(),
             QStringLiteral("Could not open folder: C:/x"));
    // Read without parentheses, so isEnglish and language must be visible to script as properties,
    // not only as methods.
    QCOMPARE(engine.evaluate(QStringLiteral("L.isEnglish")).toBool(), true);
    QCOMPARE(engine.evaluate(QStringLiteral("L.language")).toString(), QStringLiteral("en"));
  }
};

// Runs under a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(LocaleControllerTest)
#include "locale_controller_test.moc"
