#pragma once

#include <mpv/client.h>

#include <QString>

// The media engine's client functions, loaded at run time rather than linked: linking it loads
// the engine's whole codec stack before the program's first line runs (a fifth of a second on
// a small machine), while loading it next to the window's start costs the window nothing.
struct MpvApi {
  decltype(&mpv_client_api_version) clientApiVersion = nullptr;
  decltype(&mpv_error_string) errorString = nullptr;
  decltype(&mpv_create) create = nullptr;
  decltype(&mpv_initialize) initialize = nullptr;
  decltype(&mpv_set_option_string) setOptionString = nullptr;
  decltype(&mpv_observe_property) observeProperty = nullptr;
  decltype(&mpv_set_wakeup_callback) setWakeupCallback = nullptr;
  decltype(&mpv_wait_event) waitEvent = nullptr;
  decltype(&mpv_command_async) commandAsync = nullptr;
  decltype(&mpv_terminate_destroy) terminateDestroy = nullptr;
  decltype(&mpv_get_property_string) getPropertyString = nullptr;
  decltype(&mpv_get_property_async) getPropertyAsync = nullptr;
  decltype(&mpv_set_property_string) setPropertyString = nullptr;
  decltype(&mpv_free) free = nullptr;
  decltype(&mpv_hook_add) hookAdd = nullptr;
  decltype(&mpv_hook_continue) hookContinue = nullptr;
};

namespace MpvLibrary {

// Loads the engine's library once per process (later calls answer the first outcome) and
// checks that it speaks the client interface this program was built against. Blocks while
// loading: call it off the user-interface thread. nullptr with `error` set when it fails.
const MpvApi *load(QString *error);

}  // namespace MpvLibrary
