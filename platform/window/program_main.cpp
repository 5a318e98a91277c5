// The start and the end of a windowed program on Linux: main starts GTK on
// the display and calls the program's WinMain, as Windows starts a program
// with its window system ready; ExitProcess ends it at once.
#include <cstdio>
#include <unistd.h>

#include "platform/window/dialog_template.h"
#include "platform/window/window_system.h"
#include "platform/window/wine_fonts.h"

namespace {

bool windowSystemReady = false;
const char* programCodePage = CodePageOfCharset(0);
constexpr int SHOW_NORMAL = 1;  // SW_SHOWNORMAL

}  // namespace

bool WindowSystemReady() { return windowSystemReady; }

gchar* TextFromProgram(const char* text) {
  if (g_utf8_validate(text, -1, nullptr)) return g_strdup(text);
  gchar* converted = g_convert(text, -1, "UTF-8", programCodePage, nullptr, nullptr, nullptr);
  return converted != nullptr ? converted : g_utf8_make_valid(text, -1);
}

void UseCodePageOfCharset(uint8_t charset) { programCodePage = CodePageOfCharset(charset); }

// The common controls are GTK's own: nothing to register.
void InitCommonControls() {}

// Other threads are not waited for and nothing is cleaned up, as on Windows;
// what the C library holds for output is written first.
void ExitProcess(UINT code) {
  std::fflush(nullptr);
  _exit(static_cast<int>(code));
}

int main(int argc, char** argv) {
  AddWineFonts();
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "%s: cannot open the display\n", argc > 0 ? argv[0] : "program");
    return 1;
  }
  windowSystemReady = true;
  char commandLine[] = "";
  return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SHOW_NORMAL);
}
