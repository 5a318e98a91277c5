/*
 * Parses a dialog template and prints its layout in pixels. ReportTemplate gets the font measured
 * through the caller's callback first, because the base units come from that measurement and every
 * later conversion depends on them. The outline is filled only after a successful read; on failure
 * it stays untouched.
 */
#include "tests/program/template_report.h"

#include <cstdio>
#include <cstring>

#include "platform/window/dialog_template.h"
#include "platform/window.h"

namespace {

bool SameClass(const char* a, const char* b) {
  for (; *a && *b; a++, b++)
    if ((*a | 0x20) != (*b | 0x20)) return false;
  // True only if both strings ended together: "Button" against "Buttons" leaves a terminator
  // against 's'.
  return *a == *b;
}

const char* TemplateClass(const TemplateControl& c) {
  return c.kind == ControlClass::Button ? "Button" : c.kind == ControlClass::Static ? "Static" : c.className.text;
}

}  // namespace

const char* ControlKind(const char* windowClass, uint32_t style) {
  // The mask drops the other style flags, so a group box with extra bits still matches.
  if (SameClass(windowClass, "Button"))
    return (style & BS_TYPEMASK) == BS_GROUPBOX ? "groupbox" : "button";
  if (SameClass(windowClass, "Static")) return (style & SS_TYPEMASK) == SS_BITMAP ? "picture" : "text";
  return "other";
}

bool ReportTemplate(const uint8_t* bytes, size_t size, int dpi, MeasureFont measure, TemplateOutline* outline) {
  static DialogTemplate t;
  // A template without a font is refused too, since its units could not be measured.
  if (!ReadDialogTemplate(bytes, size, &t) || !t.hasFont) {
    std::printf("error no-template\n");
    return false;
  }
  FontMeasured measured{};
  measure({t.face, PointsToPixels(t.pointSize, dpi), t.weight, t.italic, t.charset}, &measured);
  BaseUnits units = BaseUnitsOfFont(measured.alphabetWidth, measured.height);
  *outline = {t.style, t.exStyle, DialogUnitsAcross(t.cx, units), DialogUnitsDown(t.cy, units)};
  std::printf("font %s %u %u %u %u\nfound %s\nunits %d %d\nclient %d %d\n", t.face, t.pointSize, t.weight, t.italic,
              t.charset, measured.found, units.x, units.y, outline->clientWidth, outline->clientHeight);
  for (int k = 0; k < t.controlCount; k++) {
    const TemplateControl& c = t.controls[k];
    int left = DialogUnitsAcross(c.x, units), top = DialogUnitsDown(c.y, units);
    // Width and height are converted separately from the position, so equal controls get equal
    // pixel sizes wherever they stand.
    std::printf("place %d %s %d %d %d %d\n", c.id, ControlKind(TemplateClass(c), c.style), left, top,
                left + DialogUnitsAcross(c.cx, units), top + DialogUnitsDown(c.cy, units));
  }
  return true;
}

void PrintEscaped(const char* text) {
  for (const char* c = text; *c; c++) {
    // Escaping the backslash as well keeps a literal \n in the text distinct from a line feed.
    if (*c == '\r') std::fputs("\\r", stdout);
    else if (*c == '\n') std::fputs("\\n", stdout);
    else if (*c == '\\') std::fputs("\\\\", stdout);
    else std::putchar(*c);
  }
  std::putchar('\n');
}
