#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "models/stored_text.h"

#include <memory>
#include <optional>
#include <variant>

// The key-value preference store: texts, lists of texts, integers, doubles and booleans.
// Reads come from an in-memory copy. A write changes that copy at once and is persisted in
// the background, in call order, to an SQLite file (one row per key; only the changed key is
// rewritten). A process killed at any moment leaves every key at its old or its new value,
// and a write the file refuses for a while (another program holding its lock) is retried
// until it lands. A damaged file is moved aside untouched under a dated name and the store
// starts empty; a file that may not be opened for reading (its permission) is left where it
// is and the run starts empty without saving; one that can be read but not written is used
// read-only for the run (the crash log says so in every case, openProblem() for the first
// two). Use from the UI thread. A large text is held in memory as its UTF-8 bytes (text()
// hands them out as they are).
namespace PreferenceStoreHeld {
// How a value is held in memory: a value as given, or a large text as UTF-8 (of the kind "text").
using Held = std::variant<QString, QStringList, qint64, double, bool, StoredText>;
}  // namespace PreferenceStoreHeld

class PreferenceStore : public QObject {
  Q_OBJECT

 public:
  using Value = std::variant<QString, QStringList, qint64, double, bool>;

  // Opens (or creates) the store file and loads every key into memory.
  explicit PreferenceStore(const QString &filePath, QObject *parent = nullptr);
  ~PreferenceStore() override;  // flushes everything pending

  // The process-wide store the services use. Opened on first use at
  // Paths::preferenceStoreFile() unless one was set with setInstance.
  static PreferenceStore *instance();
  // Makes `store` the process-wide store (not owned; nullptr resets). For tests and start-up.
  static void setInstance(PreferenceStore *store);

  QString filePath() const;

  bool contains(const QString &key) const;
  QStringList keys() const;
  std::optional<Value> value(const QString &key) const;

  // Typed reads: none when the key is missing or holds another kind of value.
  std::optional<QString> getString(const QString &key) const;
  std::optional<QStringList> getStringList(const QString &key) const;
  std::optional<qint64> getInt(const QString &key) const;
  std::optional<double> getDouble(const QString &key) const;
  std::optional<bool> getBool(const QString &key) const;
  // The text of `key` as UTF-8: a large one as it is held (no copy, no conversion); none when
  // the key is missing or holds another kind of value.
  std::optional<StoredText> text(const QString &key) const;

  // Throws InvalidValueError, changing nothing, for a key or value that cannot be stored
  // exactly as given (a text with a lone surrogate, a double that is NaN or infinite). A stored
  // value of another kind is copied to the set_aside table before it is replaced.
  void setValue(const QString &key, const Value &value);
  void setString(const QString &key, const QString &value) { setValue(key, value); }
  void setStringList(const QString &key, const QStringList &value) { setValue(key, value); }
  void setInt(const QString &key, qint64 value) { setValue(key, value); }
  void setDouble(const QString &key, double value) { setValue(key, value); }
  void setBool(const QString &key, bool value) { setValue(key, value); }
  // A text written as its UTF-8 bytes (as the JSON writer makes it, on a worker thread):
  // held and written as it is, without a conversion here. Throws as setValue does for a key
  // that cannot be stored.
  void setText(const QString &key, const StoredText &text);
  void remove(const QString &key);

  // Blocks until every write made so far is on disk.
  void flush();

  // Copies the current value of `key` (when it has one) into the store file's "set_aside"
  // table, ahead of any later write. The table is never read back as preferences and
  // keys() never lists it; a user can recover the value with sqlite3. A value still as read at
  // open is copied from the file's row exactly as stored (its bytes, whatever their stored
  // kind). True when the value is kept there (a second call before the key is written again
  // makes no second copy).
  bool setAside(const QString &key, const QString &reason);

  struct SetAsideEntry {
    QString key;
    Value value;
    QString reason;
    QDateTime savedAt;
  };
  // Every value set aside so far, oldest first (flushes first; reads the file).
  QList<SetAsideEntry> setAsideEntries();

  // False when the store runs in memory only because its file could be neither used nor
  // moved aside (the crash log says why); writes are then not persisted.
  bool isPersistent() const;

  // The keys whose rows could not be read at open (set aside unchanged; they read as missing).
  QStringList unreadableAtOpen() const;
  // Why the row of `key` was set aside at open (unreadable, far too large: it reads as missing;
  // not valid UTF-8: it reads with replacement characters), until the key is written or
  // removed; empty when it was not.
  QString problemAtOpen(const QString &key) const;

  // Why the store file could not be used at open, for a message to the user.
  struct OpenProblem {
    enum class Kind {
      None,
      // The file is there but could not be read (no permission, in use by another program):
      // it was left as it is and this run's changes are not saved.
      NotReadable,
      // The file was damaged: it was moved aside untouched to `movedTo` and the store started
      // empty in its place.
      MovedAside,
    };
    Kind kind = Kind::None;
    QString file;
    QString movedTo;
    QString reason;  // the system's own words
  };
  OpenProblem openProblem() const;

 signals:
  // A key was written or removed (told after the in-memory copy changed; also when the value
  // written equals the old one).
  void changed(const QString &key);

 private:
  void store(const QString &key, const PreferenceStoreHeld::Held &value);
  // Packs each large text held as it was read or written (off the UI thread): a library's list
  // of songs takes about a tenth of its size while it rests.
  void packLargeTexts();

  struct Impl;
  std::unique_ptr<Impl> d;
};
