#include "platform/media_controls.h"

#if defined(VIREL_HAVE_DBUS)
#include "platform/linux/mpris_media_controls.h"
#endif

std::unique_ptr<MediaControls> MediaControls::createForPlatform() {
#if defined(VIREL_HAVE_DBUS)
  return std::make_unique<MprisMediaControls>();
#else
  // Windows: the System Media Transport Controls adapter is designed (README, developer
  // notes) but not built yet.
  return nullptr;
#endif
}
