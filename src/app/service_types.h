#pragma once

// The services' types (they live in virel_core, which knows nothing of QML) declared to the
// QML module, so that views bind to their properties by type and the QML linter checks them.
// None can be made from QML: the root makes the services (AppServices hands them out).

#include "models/app_user.h"
#include "models/song.h"
#include "services/account_service.h"
#include "services/library.h"
#include "services/locale_controller.h"
#include "services/player_service.h"
#include "services/profile_service.h"
#include "services/theme_controller.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace ServiceTypes {

// (moc reads no macro of ours, hence one declaration each.)
struct LibraryForeign {
  Q_GADGET
  QML_FOREIGN(Library)
  QML_NAMED_ELEMENT(Library)
  QML_UNCREATABLE("made by the application root: AppServices")
};
struct ProfileServiceForeign {
  Q_GADGET
  QML_FOREIGN(ProfileService)
  QML_NAMED_ELEMENT(ProfileService)
  QML_UNCREATABLE("made by the application root: AppServices")
};
struct AccountServiceForeign {
  Q_GADGET
  QML_FOREIGN(AccountService)
  QML_NAMED_ELEMENT(AccountService)
  QML_UNCREATABLE("made by the application root: AppServices")
};
struct LocaleControllerForeign {
  Q_GADGET
  QML_FOREIGN(LocaleController)
  QML_NAMED_ELEMENT(LocaleController)
  QML_UNCREATABLE("made by the application root: AppServices")
};
struct ThemeControllerForeign {
  Q_GADGET
  QML_FOREIGN(ThemeController)
  QML_NAMED_ELEMENT(ThemeController)
  QML_UNCREATABLE("made by the application root: AppServices")
};
struct PlayerServiceForeign {
  Q_GADGET
  QML_FOREIGN(PlayerService)
  QML_NAMED_ELEMENT(PlayerService)
  QML_UNCREATABLE("made by the application root: AppServices")
};

// The values the services hand to views (the current song, the signed-in user).
struct SongForeign {
  Q_GADGET
  QML_FOREIGN(Song)
  QML_ANONYMOUS
};
struct AppUserForeign {
  Q_GADGET
  QML_FOREIGN(AppUser)
  QML_ANONYMOUS
};

}  // namespace ServiceTypes
