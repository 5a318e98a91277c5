// window_probe: looks at the program's windows from beside it, as a person's
// eyes would, and says what it sees in lines of "key value" for the test
// script. Runs in the same Windows session (under Wine: the same server).
//   window_probe expect PROGRAM.exe   the geometry that dialog template 100 of
//                                     the program implies with its own font
//   window_probe windows              every visible top-level window titled
//                                     "Brantwell": the dialog and any boxes
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

const char* const TITLE = "Brantwell";
constexpr WORD DIALOG_NUMBER = 100;

// The fields of an extended dialog template that the geometry depends on.
struct TemplateFacts {
  DWORD style, exStyle;
  short x, y, cx, cy;
  WORD pointSize, weight;
  BYTE italic, charset;
  char face[64];
  WORD controls;
};

const WORD* SkipString(const WORD* p) {
  if (*p == 0xFFFF) return p + 2;
  while (*p++ != 0) {}
  return p;
}

bool ReadTemplate(const BYTE* t, TemplateFacts* f) {
  const WORD* w = reinterpret_cast<const WORD*>(t);
  if (w[0] != 1 || w[1] != 0xFFFF) return false;  // not an extended template
  std::memcpy(&f->exStyle, t + 8, 4);
  std::memcpy(&f->style, t + 12, 4);
  std::memcpy(&f->controls, t + 16, 2);
  std::memcpy(&f->x, t + 18, 2);
  std::memcpy(&f->y, t + 20, 2);
  std::memcpy(&f->cx, t + 22, 2);
  std::memcpy(&f->cy, t + 24, 2);
  const WORD* p = reinterpret_cast<const WORD*>(t + 26);
  p = SkipString(p);  // menu
  p = SkipString(p);  // class
  p = SkipString(p);  // caption
  f->pointSize = p[0];
  f->weight = p[1];
  f->italic = static_cast<BYTE>(p[2] & 0xFF);
  f->charset = static_cast<BYTE>(p[2] >> 8);
  p += 3;
  int n = 0;
  for (; p[n] != 0 && n < 63; n++) f->face[n] = static_cast<char>(p[n]);
  f->face[n] = 0;
  return true;
}

// The dialog base units of a template's font, found as the dialog manager
// finds them: the average width of the alphabet and the font's height.
SIZE BaseUnits(const TemplateFacts& f) {
  HDC dc = GetDC(nullptr);
  int height = -MulDiv(f.pointSize, GetDeviceCaps(dc, LOGPIXELSY), 72);
  HFONT font = CreateFontA(height, 0, 0, 0, f.weight, f.italic, 0, 0, f.charset, 0, 0, 0, 0, f.face);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA metrics;
  GetTextMetricsA(dc, &metrics);
  SIZE extent;
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  GetTextExtentPoint32A(dc, alphabet, 52, &extent);
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  return {(extent.cx / 26 + 1) / 2, metrics.tmHeight};
}

int Expect(const char* program) {
  HMODULE module = LoadLibraryExA(program, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  HRSRC found = module ? FindResourceA(module, MAKEINTRESOURCEA(DIALOG_NUMBER), MAKEINTRESOURCEA(5)) : nullptr;
  const BYTE* data = found ? static_cast<const BYTE*>(LockResource(LoadResource(module, found))) : nullptr;
  TemplateFacts f{};
  if (data == nullptr || !ReadTemplate(data, &f)) {
    std::printf("error no-template\n");
    return 1;
  }
  SIZE units = BaseUnits(f);
  RECT client = {0, 0, MulDiv(f.cx, units.cx, 4), MulDiv(f.cy, units.cy, 8)};
  RECT outer = client;
  AdjustWindowRectEx(&outer, f.style, FALSE, f.exStyle);
  std::printf("style 0x%08lX\nexstyle 0x%08lX\nsize %d %d\nfont %s %u %u %u %u\ncontrols %u\n", f.style, f.exStyle,
              f.cx, f.cy, f.face, f.pointSize, f.weight, f.italic, f.charset, f.controls);
  std::printf("units %ld %ld\nclient %ld %ld\nwindow %ld %ld\nframe %ld %ld\nscreen %d %d\n", units.cx, units.cy,
              client.right, client.bottom, outer.right - outer.left, outer.bottom - outer.top, -outer.left,
              -outer.top, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  return 0;
}

// The longest text among a box's static controls, and whether one shows an icon.
struct BoxFacts {
  char text[1024];
  bool icon;
  int buttons;
  char button[32];
  RECT buttonRect;  // on the screen
};

BOOL CALLBACK SeeChild(HWND child, LPARAM parameter) {
  BoxFacts* box = reinterpret_cast<BoxFacts*>(parameter);
  char kind[32], text[1024];
  GetClassNameA(child, kind, sizeof kind);
  GetWindowTextA(child, text, sizeof text);
  if (lstrcmpiA(kind, "Static") == 0) {
    if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) box->icon = true;
    else if (std::strlen(text) > std::strlen(box->text)) std::strcpy(box->text, text);
  } else if (lstrcmpiA(kind, "Button") == 0 && IsWindowVisible(child)) {
    box->buttons++;
    lstrcpynA(box->button, text, sizeof box->button);
    GetWindowRect(child, &box->buttonRect);
  }
  return TRUE;
}

// One line a control of the dialog: its number, class, screen rectangle and
// the screen rectangle of its inside (within its border).
BOOL CALLBACK PrintControl(HWND child, LPARAM) {
  char kind[32];
  GetClassNameA(child, kind, sizeof kind);
  RECT r, inside;
  GetWindowRect(child, &r);
  GetClientRect(child, &inside);
  MapWindowPoints(child, nullptr, reinterpret_cast<POINT*>(&inside), 2);
  std::printf("control %d %s %ld %ld %ld %ld %ld %ld %ld %ld\n", static_cast<int>(static_cast<short>(GetDlgCtrlID(child))),
              kind, r.left, r.top, r.right, r.bottom, inside.left, inside.top, inside.right, inside.bottom);
  return TRUE;
}

void PrintText(const char* text) {
  for (const char* c = text; *c; c++) {
    if (*c == '\r') std::printf("\\r");
    else if (*c == '\n') std::printf("\\n");
    else std::putchar(*c);
  }
}

BOOL CALLBACK SeeWindow(HWND window, LPARAM) {
  char title[256], kind[64];
  GetWindowTextA(window, title, sizeof title);
  if (!IsWindowVisible(window) || std::strcmp(title, TITLE) != 0) return TRUE;
  GetClassNameA(window, kind, sizeof kind);
  RECT r;
  GetWindowRect(window, &r);
  LONG exStyle = GetWindowLongA(window, GWL_EXSTYLE);
  BYTE alpha = 0;
  DWORD flags = 0;
  COLORREF key = 0;
  bool layered = GetLayeredWindowAttributes(window, &key, &alpha, &flags) != 0;
  BoxFacts box{};
  EnumChildWindows(window, SeeChild, reinterpret_cast<LPARAM>(&box));
  bool dialog = GetDlgItem(window, 1003) != nullptr;
  std::printf("window %s class %s rect %ld %ld %ld %ld exstyle 0x%08lX alpha %d flags %lu", dialog ? "dialog" : "box",
              kind, r.left, r.top, r.right, r.bottom, exStyle, layered ? alpha : -1, flags);
  if (!dialog) {
    const RECT& b = box.buttonRect;
    std::printf(" icon %d buttons %d button %s at %ld %ld %ld %ld length %u text ", box.icon, box.buttons, box.button,
                b.left, b.top, b.right, b.bottom, static_cast<unsigned>(std::strlen(box.text)));
    PrintText(box.text);
  }
  std::printf("\n");
  if (dialog) EnumChildWindows(window, PrintControl, 0);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "expect") == 0) return Expect(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "windows") == 0) {
    EnumWindows(SeeWindow, 0);
    return 0;
  }
  std::fprintf(stderr, "usage: window_probe expect PROGRAM.exe | window_probe windows\n");
  return 2;
}
