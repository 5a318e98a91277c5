#include "platform/window/wine_fonts.h"

#include <fontconfig/fontconfig.h>

namespace {

const char* const WINE_TAHOMA[] = {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"};

}  // namespace

// Only the two files of Tahoma, so that every other face resolves as before.
// A file that is absent is left out without a word.
void AddWineFonts() {
  for (const char* file : WINE_TAHOMA) FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file));
}
