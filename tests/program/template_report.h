// What a program's dialog template implies, as the probes of the program's
// tests report it in lines of "key values": the template's font, the dialog
// units that font gives on this screen, the client area and each control's
// place in it. The template is read, and its units turned into pixels, by
// the window layer's own reader and rules.
#pragma once

#include <cstddef>
#include <cstdint>

// The font a template names, at its size in pixels of the screen.
struct FontWanted {
  const char* face;
  int pixels, weight, italic, charset;
};

// What the system measured of that font: the width of the 52 letters A-Z
// a-z set in it, its height, and the face it actually used.
struct FontMeasured {
  int alphabetWidth, height;
  char found[64];
};

using MeasureFont = void (*)(const FontWanted&, FontMeasured*);

struct TemplateOutline {
  uint32_t style, exStyle;
  int clientWidth, clientHeight;
};

// Reads the template of `size` bytes, measures its font and prints
//   font FACE POINTS WEIGHT ITALIC CHARSET
//   found FACE
//   units X Y
//   client WIDTH HEIGHT
//   place ID KIND LEFT TOP RIGHT BOTTOM     one per control, in client pixels
// For a template it cannot read it prints "error no-template" and is false.
bool ReportTemplate(const uint8_t* bytes, size_t size, int dpi, MeasureFont measure, TemplateOutline* outline);

// A control's kind as both probes name it: button, groupbox, picture, text
// or other, from its window class ("Button", "Static") and style.
const char* ControlKind(const char* windowClass, uint32_t style);

// Prints text on one line, CR and LF as \r and \n, a backslash as \\.
void PrintEscaped(const char* text);
