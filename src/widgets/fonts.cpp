/*
 * Registers two icon fonts from the program's resources; a static flag makes later calls return at
 * once.
 */
#include "widgets/fonts.h"

#include <QFontDatabase>

namespace Fonts {

void load() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
  QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIconsOutlined-Regular.ttf"));
}

}  // namespace Fonts
