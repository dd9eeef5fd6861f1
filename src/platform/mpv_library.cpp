/*
 * Opens the mpv client library at run time and fills a table of its function pointers. The first
 * call of load() runs loadOnce(), which opens the library, looks up the functions and then
 * compares interface versions, stopping at the first stage that fails. The outcome, good or bad,
 * stays in one static record, so a failure is not retried and later callers get the same table.
 */
#include "platform/mpv_library.h"

#include <QLibrary>

#include <mutex>

namespace MpvLibrary {

namespace {

struct Loaded {
  MpvApi api;
  QString error;
  bool ok = false;
};

Loaded loadOnce() {
  Loaded loaded;
  // The library's file name carries its major interface version. Loaded once, kept loaded.
  constexpr int major = int(MPV_CLIENT_API_VERSION >> 16);
  static QLibrary lib;
#ifdef Q_OS_WIN
  lib.setFileName(QStringLiteral("libmpv-%1").arg(major));
#else
  lib.setFileNameAndVersion(QStringLiteral("mpv"), major);
#endif
  if (!lib.load()) {
    loaded.error = QStringLiteral("the media engine library could not be loaded: %1").arg(lib.errorString());
    return loaded;
  }
  MpvApi &api = loaded.api;
  bool complete = true;
  // A missing name leaves its pointer null and clears the flag, while the remaining names are
  // still looked up.
  auto resolve = [&](auto &function, const char *name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(lib.resolve(name));
    if (!function) complete = false;
  };
  resolve(api.clientApiVersion, "mpv_client_api_version");
  resolve(api.errorString, "mpv_error_string");
  resolve(api.create, "mpv_create");
  resolve(api.initialize, "mpv_initialize");
  resolve(api.setOptionString, "mpv_set_option_string");
  resolve(api.observeProperty, "mpv_observe_property");
  resolve(api.setWakeupCallback, "mpv_set_wakeup_callback");
  resolve(api.waitEvent, "mpv_wait_event");
  resolve(api.commandAsync, "mpv_command_async");
  resolve(api.terminateDestroy, "mpv_terminate_destroy");
  resolve(api.getPropertyString, "mpv_get_property_string");
  resolve(api.getPropertyAsync, "mpv_get_property_async");
  resolve(api.setPropertyString, "mpv_set_property_string");
  resolve(api.free, "mpv_free");
  resolve(api.hookAdd, "mpv_hook_add");
  resolve(api.hookContinue, "mpv_hook_continue");
  // Has to come before the version check, which already calls through the table.
  if (!complete) {
    loaded.error = QStringLiteral("the media engine library lacks functions this program needs");
    return loaded;
  }
  // Same major version: same structures and calls; a newer minor version only adds.
  const unsigned long version = api.clientApiVersion();
  // The major number sits in the upper 16 bits, the minor in the lower. Built against 2.3
  // (0x20003), a library at 2.1 fails the second test, 3.0 (0x30000) fails the first, and 2.5
  // passes.
  if ((version >> 16) != (MPV_CLIENT_API_VERSION >> 16) || version < MPV_CLIENT_API_VERSION) {
    loaded.error = QStringLiteral("the media engine library speaks client version %1.%2, this program needs %3.%4")
                       .arg(version >> 16)
                       .arg(version & 0xffff)
                       .arg(MPV_CLIENT_API_VERSION >> 16)
                       .arg(MPV_CLIENT_API_VERSION & 0xffff);
    return loaded;
  }
  loaded.ok = true;
  return loaded;
}

}  // namespace

const MpvApi *load(QString *error) {
  static std::once_flag once;
  static Loaded loaded;
  // Threads that arrive during the first load wait here until it ends, so they read a finished
  // record.
  std::call_once(once, [] { loaded = loadOnce(); });
  if (!loaded.ok) {
    if (error) *error = loaded.error;
    return nullptr;
  }
  return &loaded.api;
}

}  // namespace MpvLibrary
