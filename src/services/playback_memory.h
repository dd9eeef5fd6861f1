#pragma once

#include "services/preference_keys.h"
#include "models/song.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QElapsedTimer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class PlayerService;
class PreferenceStore;

// Remembers playback across runs in the preference store: the volume, the repeat mode and
// shuffle, the queue in play order (with the order it had before shuffling) and where in which
// song playing stood. restore() puts it all back at start, waiting at that point, not playing.
//
// While playing, what changed is written at most once per kSaveInterval; saveNow() writes the
// rest at exit. The queue's text is made off the user-interface thread; every key is written
// whole, so a program killed at any moment finds the last written value of each, at worst a
// few seconds old. A stored queue that cannot be read is set aside in the store, not lost.
class PlaybackMemory : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kSaveInterval{3000};

  static constexpr const char *kVolumeKey = PreferenceKeys::kPlaybackVolume.name;
  static constexpr const char *kRepeatKey = PreferenceKeys::kPlaybackRepeat.name;
  static constexpr const char *kShuffleKey = PreferenceKeys::kPlaybackShuffle.name;
  static constexpr const char *kLevellingKey = PreferenceKeys::kVolumeLevelling.name;
  // {"generation": g, "parts": n, "unshuffled": [play-order positions]}; the songs (stored
  // song records in play order) in parts of kSongsPerPart under partKey(g, 0 .. n-1). A new
  // queue is written under a new generation, its parts before this key, so that a program
  // killed between two writes still finds the whole queue before.
  static constexpr const char *kQueueKey = PreferenceKeys::kPlaybackQueue.name;
  static constexpr int kSongsPerPart = 500;
  // {"index": play-order position, "id": song id, "position": milliseconds}
  static constexpr const char *kPlaceKey = PreferenceKeys::kPlaybackPlace.name;

  // Follows `player` from now on; `store` nullptr = the process-wide store.
  explicit PlaybackMemory(PlayerService &player, PreferenceStore *store = nullptr, QObject *parent = nullptr);
  ~PlaybackMemory() override;

  // Puts the remembered volume, modes, queue and place back (the queue waits, paused).
  QCoro::Task<> restore();
  // Writes whatever changed and is not written yet, now (at exit).
  void saveNow();

  struct StoredQueue {
    QList<Song> songs;
    QList<int> unshuffled;
  };
  struct Place {
    int index = 0;
    QString id;
    qint64 positionMs = 0;
  };
  struct QueueTexts {
    QString header;
    QStringList parts;
  };
  static QueueTexts queueTexts(const QList<Song> &songs, const QList<int> &unshuffled, qint64 generation);
  static QString partKey(qint64 generation, int part);
  // Throws DecodeError for texts that are not a stored queue.
  static StoredQueue parseQueue(const QString &header, const QStringList &parts);
  // The header and parts of the stored queue, as stored (none when there is none); throws
  // DecodeError for a header that cannot be read.
  static std::optional<QueueTexts> storedQueue(const PreferenceStore &store);
  // Writes a queue at once (at exit; the benchmark).
  static void writeQueue(PreferenceStore &store, const QueueTexts &texts, qint64 generation);
  static QString placeText(const Place &place);
  static Place parsePlace(const QString &text);
  // The position of the remembered song in `songs`: `place.index` when the song there has the
  // remembered id, else the first song with that id, else 0.
  static int placeIndex(const QList<Song> &songs, const Place &place);

  // The longest stretch the user-interface thread spent in one step of a periodic save since
  // the last reset, in milliseconds (the benchmark).
  double longestSaveStepMs() const { return m_longestStepMs; }
  void resetSaveSteps() { m_longestStepMs = 0; }

 signals:
  // A queue text was written to the store (for tests and the benchmark).
  void queueSaved();

 private:
  PreferenceStore &store() const;
  QCoro::Task<> restoreStored();
  // Keeps the stored queue (its header and every part) in the store's set_aside table and
  // says so in the crash log, naming the keys and `why`.
  void setAsideQueue(const QString &why);
  void markDirty(bool queue);
  void saveDue();
  void savePlace();
  void saveModes();
  QCoro::Task<> saveQueue();
  // Removes every stored part but parts 0 .. `parts` - 1 of `generation`.
  void dropOtherParts(qint64 generation, int parts);

  PlayerService &m_player;
  PreferenceStore *m_store;
  QTimer m_timer;
  bool m_restoring = false;
  bool m_queueDirty = false;
  bool m_placeDirty = false;
  bool m_queueWriting = false;  // a queue text is being made off the UI thread
  quint64 m_queueTurn = 0;      // the latest queue write begun
  qint64 m_generation = 0;      // of the queue last read or written
  double m_longestStepMs = 0;
  // Notes how long the step begun at `since` took.
  void stepDone(const QElapsedTimer &since);
  double m_savedVolume = -1;
  QString m_savedRepeat;
  int m_savedShuffle = -1;
  QString m_savedLevelling;
  Place m_savedPlace;
};
