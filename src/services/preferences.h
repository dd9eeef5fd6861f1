#pragma once

#include "services/store_access.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The plain preference values: the server address, the music folder, whether song details come
// from the tags, the active profile's song order, the download limit and the migration flag.
// Keeps no state: every operation reads and writes the store at the time of the call.
class Preferences : public StoreAccess {
 public:
  static inline const QString kDefaultServerAddress = QStringLiteral("http://127.0.0.1:3000");
  static constexpr qint64 kDefaultMaxDownloadMegabytes = 4096;

  using StoreAccess::StoreAccess;

  QCoro::Task<QString> getServerAddress();
  QCoro::Task<> setServerAddress(QString address);
  QCoro::Task<std::optional<QString>> getMusicDirectory();
  QCoro::Task<> setMusicDirectory(QString folder);
  QCoro::Task<> clearMusicDirectory();
  QCoro::Task<qint64> getMaxDownloadMegabytes();
  QCoro::Task<> setMaxDownloadMegabytes(qint64 megabytes);
  QCoro::Task<bool> getSongDetailsFromTags();
  QCoro::Task<> setSongDetailsFromTags(bool on);
  QCoro::Task<QString> getSongSortOrder();
  QCoro::Task<> setSongSortOrder(QString order);
  QCoro::Task<QString> getMusicView();
  QCoro::Task<> setMusicView(QString view);
  QCoro::Task<bool> isLibraryMigratedV2();
  QCoro::Task<> setLibraryMigratedV2();
};
