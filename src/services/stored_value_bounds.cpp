#include "services/stored_value_bounds.h"

#include "services/preference_keys.h"
#include "services/playback_memory.h"

namespace StoredValueBounds {

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// A queue part holds PlaybackMemory::kSongsPerPart stored songs of a few hundred bytes each;
// 32 KiB a song leaves room for the longest titles and addresses a server sends.
constexpr qint64 kLargestQueuePart = PlaybackMemory::kSongsPerPart * 32 * 1024;

}  // namespace

qint64 largestBytes(const QString &key) {
  const QLatin1String queue(PlaybackMemory::kQueueKey);
  if (key.startsWith(queue)) {
    // The header: a generation, a count of parts and one position a song of the queue.
    if (key.size() == queue.size()) return 64 * kMiB;
    if (key.at(queue.size()) == u'.') return kLargestQueuePart;
  }
  if (key == QLatin1String(PlaybackMemory::kPlaceKey)) return kMiB;
  // A profile is an id, a name and a time; thousands of them fit many times over.
  if (key == QLatin1String(PreferenceKeys::kProfiles.name)) return 16 * kMiB;
  return -1;
}

QString boundedKeysCondition() {
  return QStringLiteral("(key GLOB '%1*' OR key IN ('%2', '%3'))")
      .arg(QLatin1String(PlaybackMemory::kQueueKey), QLatin1String(PlaybackMemory::kPlaceKey),
           QLatin1String(PreferenceKeys::kProfiles.name));
}

}  // namespace StoredValueBounds
