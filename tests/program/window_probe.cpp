// window_probe: looks at a program's windows from beside it, as a person's
// eyes would, and says what it sees in lines of "key values" for the
// program's tests. Runs in the same Windows session (under Wine: the same
// server). Texts are given in UTF-8.
//   window_probe expect PROGRAM.exe   what dialog template 100 of the program
//                                     implies with its font on this screen
//                                     (see template_report.h), and
//                                       window WIDTH HEIGHT
//                                       screen WIDTH HEIGHT
//   window_probe windows TITLE        every visible top-level window titled
//                                     TITLE: the dialog (the window with
//                                     control 1003) as
//                                       dialog L T R B / client L T R B
//                                       style STYLE EXSTYLE caption 0|1 sysmenu 0|1
//                                       opacity ALPHA alpha-only 0|1 (or "opacity none")
//                                       control ID KIND L T R B inside L T R B
//                                     and each box as
//                                       box L T R B icons N buttons N button L T R B TEXT
//                                       text TEXT
//                                     all on the screen.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "tests/program/template_report.h"

namespace {

constexpr WORD DIALOG_NUMBER = 100;
constexpr int DIALOG_CLOSE = 1003;  // the dialog is the window with the "Close" button
constexpr int TEXT_BYTES = 4096;

char title[TEXT_BYTES];

void Utf8(const wchar_t* wide, char* out, int size) {
  if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, size, nullptr, nullptr) == 0) out[0] = 0;
}

void WindowText(HWND window, char* out) {
  wchar_t wide[TEXT_BYTES];
  GetWindowTextW(window, wide, TEXT_BYTES);
  Utf8(wide, out, TEXT_BYTES);
}

void MeasureWithGdi(const FontWanted& f, FontMeasured* out) {
  HDC dc = GetDC(nullptr);
  HFONT font = CreateFontA(-f.pixels, 0, 0, 0, f.weight, f.italic, 0, 0, f.charset, 0, 0, 0, 0, f.face);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA metrics;
  GetTextMetricsA(dc, &metrics);
  SIZE extent;
  GetTextExtentPoint32A(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &extent);
  GetTextFaceA(dc, sizeof out->found, out->found);
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  out->alphabetWidth = extent.cx;
  out->height = metrics.tmHeight;
}

int Expect(const char* program) {
  HMODULE module = LoadLibraryExA(program, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  HRSRC found = module ? FindResourceA(module, MAKEINTRESOURCEA(DIALOG_NUMBER), RT_DIALOG) : nullptr;
  const BYTE* data = found ? static_cast<const BYTE*>(LockResource(LoadResource(module, found))) : nullptr;
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  TemplateOutline outline{};
  if (data == nullptr || !ReportTemplate(data, SizeofResource(module, found), dpi, MeasureWithGdi, &outline))
    return 1;
  RECT outer = {0, 0, outline.clientWidth, outline.clientHeight};
  AdjustWindowRectEx(&outer, outline.style, FALSE, outline.exStyle);
  std::printf("window %ld %ld\nscreen %d %d\n", outer.right - outer.left, outer.bottom - outer.top,
              GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  return 0;
}

// What a box shows: its longest static text, whether a static shows an
// icon, and its visible buttons.
struct BoxFacts {
  char text[TEXT_BYTES];
  int icons, buttons;
  char button[64];
  RECT buttonRect;
};

BOOL CALLBACK SeeBoxPart(HWND child, LPARAM parameter) {
  BoxFacts* box = reinterpret_cast<BoxFacts*>(parameter);
  char kind[32], text[TEXT_BYTES];
  GetClassNameA(child, kind, sizeof kind);
  WindowText(child, text);
  if (lstrcmpiA(kind, "Static") == 0) {
    if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) box->icons++;
    else if (std::strlen(text) > std::strlen(box->text)) std::strcpy(box->text, text);
  } else if (lstrcmpiA(kind, "Button") == 0 && IsWindowVisible(child)) {
    box->buttons++;
    lstrcpynA(box->button, text, sizeof box->button);
    GetWindowRect(child, &box->buttonRect);
  }
  return TRUE;
}

BOOL CALLBACK PrintControl(HWND child, LPARAM) {
  char kind[32];
  GetClassNameA(child, kind, sizeof kind);
  RECT r, inside;
  GetWindowRect(child, &r);
  GetClientRect(child, &inside);
  MapWindowPoints(child, nullptr, reinterpret_cast<POINT*>(&inside), 2);
  std::printf("control %d %s %ld %ld %ld %ld inside %ld %ld %ld %ld\n",
              static_cast<int>(static_cast<short>(GetDlgCtrlID(child))),
              ControlKind(kind, static_cast<uint32_t>(GetWindowLongA(child, GWL_STYLE))), r.left, r.top, r.right,
              r.bottom, inside.left, inside.top, inside.right, inside.bottom);
  return TRUE;
}

void PrintDialog(HWND window) {
  RECT r, client;
  GetWindowRect(window, &r);
  GetClientRect(window, &client);
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
  LONG style = GetWindowLongA(window, GWL_STYLE), exStyle = GetWindowLongA(window, GWL_EXSTYLE);
  std::printf("dialog %ld %ld %ld %ld\nclient %ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom, client.left,
              client.top, client.right, client.bottom);
  std::printf("style 0x%08lX 0x%08lX caption %d sysmenu %d\n", style, exStyle,
              (style & WS_CAPTION) == WS_CAPTION, (style & WS_SYSMENU) != 0);
  BYTE alpha = 0;
  DWORD flags = 0;
  COLORREF key = 0;
  if (GetLayeredWindowAttributes(window, &key, &alpha, &flags)) std::printf("opacity %d alpha-only %d\n", alpha, flags == LWA_ALPHA);
  else std::printf("opacity none\n");
  EnumChildWindows(window, PrintControl, 0);
}

void PrintBox(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  BoxFacts box{};
  EnumChildWindows(window, SeeBoxPart, reinterpret_cast<LPARAM>(&box));
  const RECT& b = box.buttonRect;
  std::printf("box %ld %ld %ld %ld icons %d buttons %d button %ld %ld %ld %ld %s\ntext ", r.left, r.top, r.right,
              r.bottom, box.icons, box.buttons, b.left, b.top, b.right, b.bottom, box.button);
  PrintEscaped(box.text);
}

BOOL CALLBACK SeeWindow(HWND window, LPARAM) {
  char text[TEXT_BYTES];
  WindowText(window, text);
  if (!IsWindowVisible(window) || std::strcmp(text, title) != 0) return TRUE;
  if (GetDlgItem(window, DIALOG_CLOSE) != nullptr) PrintDialog(window);
  else PrintBox(window);
  return TRUE;
}

// The title as given, in UTF-8 (the narrow arguments are in the ANSI code page).
bool TitleArgument() {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count != 3) return false;
  Utf8(arguments[2], title, sizeof title);
  LocalFree(arguments);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "expect") == 0) return Expect(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "windows") == 0 && TitleArgument()) {
    EnumWindows(SeeWindow, 0);
    return 0;
  }
  std::fprintf(stderr, "usage: window_probe expect PROGRAM.exe | window_probe windows TITLE\n");
  return 2;
}
