// Extended dialog templates (resource type DIALOG) as plain records, and the
// dialog units they are measured in. Knows nothing of how a dialog is drawn.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>  // MulDiv is the system's own
#endif

constexpr int TEMPLATE_MAX_CONTROLS = 64;
constexpr int TEMPLATE_TEXT_BYTES = 256;  // UTF-8, longer texts are cut
constexpr uint32_t DS_SETFONT_STYLE = 0x40u;  // the template names its font

// A name or number field of a template: a number when `number` is set,
// else `text`.
struct TemplateId {
  bool isNumber;
  uint16_t number;
  char text[TEMPLATE_TEXT_BYTES];
};

enum class ControlClass { Button, Edit, Static, ListBox, ScrollBar, ComboBox, Other };

struct TemplateControl {
  uint32_t style, exStyle;
  int16_t x, y, cx, cy;  // dialog units
  int16_t id;            // -1 for none
  ControlClass kind;
  TemplateId className;
  TemplateId title;      // the text, or the number of an image resource
};

struct DialogTemplate {
  uint32_t style, exStyle;
  int16_t x, y, cx, cy;  // dialog units
  char caption[TEMPLATE_TEXT_BYTES];
  bool hasFont;
  uint16_t pointSize, weight;
  uint8_t italic, charset;
  char face[TEMPLATE_TEXT_BYTES];
  int controlCount;
  TemplateControl controls[TEMPLATE_MAX_CONTROLS];
};

// Reads an extended template (version 1, signature 0xFFFF) of `size` bytes,
// never past its end; false for any other or a damaged one.
bool ReadDialogTemplate(const uint8_t* bytes, size_t size, DialogTemplate* out);

// A Windows code page of one byte a character and the font character set
// that names it: a system of that language reads a program's texts in it.
struct CodePage {
  const char* name;  // as iconv knows it, e.g. "CP1251"
  int number;        // e.g. 1251
  int charset;       // e.g. 204 (RUSSIAN_CHARSET)
};

// All of them, the Cyrillic one (the program's template's own) first.
constexpr int WINDOWS_CODE_PAGE_COUNT = 9;
extern const CodePage WINDOWS_CODE_PAGES[WINDOWS_CODE_PAGE_COUNT];

// The name of the code page a font's character set writes its texts in;
// Windows-1252 for the Western set (0) and for any set without a code page
// of its own.
const char* CodePageOfCharset(uint8_t charset);

// The horizontal and vertical dialog base units of a font: a dialog unit is
// a quarter of x across and an eighth of y down.
struct BaseUnits {
  int x, y;
};

// As Windows finds them: x from the width of the 52 letters A-Z a-z set in
// the font (the average width of one, rounded), y the font's height.
BaseUnits BaseUnitsOfFont(int alphabetWidth, int fontHeight);

#ifndef _WIN32
// a × b ÷ c rounded half away from zero, as Windows's MulDiv; -1 for c = 0.
int MulDiv(int a, int b, int c);
#endif

// Dialog units to pixels, each value on its own, as the dialog manager maps
// the positions and sizes of a template.
inline int DialogUnitsAcross(int units, BaseUnits base) { return MulDiv(units, base.x, 4); }
inline int DialogUnitsDown(int units, BaseUnits base) { return MulDiv(units, base.y, 8); }

// The font's height in pixels for its size in points on a screen of `dpi`.
inline int PointsToPixels(int points, int dpi) { return MulDiv(points, dpi, 72); }
