// native_probe: looks at the native program's windows from beside it and
// says what it sees in lines of "key value" for the test script, as
// window_probe does for the Windows program under Wine.
//   native_probe expect RESOURCES.res  the geometry that dialog template 100
//                                      of the program's compiled resources
//                                      implies in the font this display gives
//   native_probe windows               every showing top-level window titled
//                                      "Brantwell": the dialog and any boxes,
//                                      as assistive technology (AT-SPI) sees
//                                      them
#include <atspi/atspi.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const char* const TITLE = "Brantwell";
const char* const CLOSE_ID = "1003";  // the dialog is the window with the "Close" button
constexpr uint16_t DIALOG_TYPE = 5, DIALOG_NUMBER = 100;
constexpr int SCREEN_DPI_DEFAULT = 96;

std::vector<uint8_t> ReadWholeFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int k = n - 1; k >= 0 && at + k < b.size(); k--) v = v << 8 | b[at + k];
  return v;
}

// Skips a name-or-number field of a .res header or a template; sets number
// when it is one.
size_t SkipId(const std::vector<uint8_t>& b, size_t at, int* number) {
  *number = -1;
  if (Le(b, at, 2) == 0xFFFF) {
    *number = static_cast<int>(Le(b, at + 2, 2));
    return at + 4;
  }
  while (at + 2 <= b.size() && Le(b, at, 2) != 0) at += 2;
  return at + 2;
}

std::string Utf16(const std::vector<uint8_t>& b, size_t at) {
  std::string text;
  for (; at + 2 <= b.size() && Le(b, at, 2) != 0; at += 2) text += static_cast<char>(Le(b, at, 2));
  return text;
}

// The data of resource DIALOG 100 in a compiled resource file.
bool FindTemplate(const std::vector<uint8_t>& res, size_t* start) {
  size_t at = 0;
  while (at + 8 <= res.size()) {
    uint32_t dataSize = Le(res, at, 4), headerSize = Le(res, at + 4, 4);
    int type = 0, name = 0;
    SkipId(res, SkipId(res, at + 8, &type), &name);
    if (type == DIALOG_TYPE && name == DIALOG_NUMBER) {
      *start = at + headerSize;
      return *start + dataSize <= res.size();
    }
    at = (at + headerSize + dataSize + 3) & ~static_cast<size_t>(3);
  }
  return false;
}

struct TemplateFacts {
  uint32_t style, exStyle;
  int cx, cy, controls;
  int pointSize, weight, italic, charset;
  std::string face;
};

bool ReadTemplate(const std::vector<uint8_t>& b, size_t t, TemplateFacts* f) {
  if (Le(b, t, 2) != 1 || Le(b, t + 2, 2) != 0xFFFF) return false;  // not an extended template
  f->exStyle = Le(b, t + 8, 4);
  f->style = Le(b, t + 12, 4);
  f->controls = static_cast<int>(Le(b, t + 16, 2));
  f->cx = static_cast<int16_t>(Le(b, t + 22, 2));
  f->cy = static_cast<int16_t>(Le(b, t + 24, 2));
  int ignored = 0;
  size_t at = SkipId(b, SkipId(b, t + 26, &ignored), &ignored);  // menu, class
  at = SkipId(b, at, &ignored);                                    // caption
  f->pointSize = static_cast<int>(Le(b, at, 2));
  f->weight = static_cast<int>(Le(b, at + 2, 2));
  f->italic = static_cast<int>(Le(b, at + 4, 1));
  f->charset = static_cast<int>(Le(b, at + 5, 1));
  f->face = Utf16(b, at + 6);
  return true;
}

int Rounded(double a) { return static_cast<int>(a + 0.5); }

// The dialog base units of the template's font on this display, found as
// Windows finds them: the average width of the alphabet and the font's
// height, the font set at its size in pixels of this screen.
void BaseUnits(const TemplateFacts& f, int* x, int* y, std::string* found) {
  double dpi = gdk_screen_get_resolution(gdk_screen_get_default());
  int pixels = Rounded(f.pointSize * (dpi > 0 ? Rounded(dpi) : SCREEN_DPI_DEFAULT) / 72.0);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, f.face.c_str());
  pango_font_description_set_absolute_size(font, pixels * PANGO_SCALE);
  pango_font_description_set_weight(font, static_cast<PangoWeight>(f.weight));
  pango_font_description_set_style(font, f.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  PangoContext* context = gdk_pango_context_get();
  PangoLayout* layout = pango_layout_new(context);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", -1);
  int width = 0;
  pango_layout_get_pixel_size(layout, &width, y);
  *x = (width / 26 + 1) / 2;
  PangoFont* loaded = pango_context_load_font(context, font);
  PangoFontDescription* described = loaded ? pango_font_describe(loaded) : nullptr;
  *found = described ? pango_font_description_get_family(described) : "none";
  if (described != nullptr) pango_font_description_free(described);
  if (loaded != nullptr) g_object_unref(loaded);
  g_object_unref(layout);
  g_object_unref(context);
  pango_font_description_free(font);
}

int Expect(const char* resources) {
  gtk_init(nullptr, nullptr);
  std::vector<uint8_t> res = ReadWholeFile(resources);
  size_t start = 0;
  TemplateFacts f{};
  if (!FindTemplate(res, &start) || !ReadTemplate(res, start, &f)) {
    std::printf("error no-template\n");
    return 1;
  }
  int ux = 0, uy = 0;
  std::string found;
  BaseUnits(f, &ux, &uy, &found);
  GdkRectangle screen;
  gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_display_get_default()), &screen);
  std::printf("style 0x%08X\nexstyle 0x%08X\nsize %d %d\nfont %s %d %d %d %d\ncontrols %d\n", f.style, f.exStyle,
              f.cx, f.cy, f.face.c_str(), f.pointSize, f.weight, f.italic, f.charset, f.controls);
  std::printf("found %s\nunits %d %d\nclient %d %d\nscreen %d %d\n", found.c_str(), ux, uy,
              Rounded(f.cx * ux / 4.0), Rounded(f.cy * uy / 8.0), screen.width, screen.height);
  return 0;
}

// Windows as assistive technology sees them.
struct Seen {
  AtspiAccessible* node;
  std::string name, id;
  AtspiRole role;
};

Seen Look(AtspiAccessible* node) {
  Seen s{node, "", "", ATSPI_ROLE_INVALID};
  gchar* name = atspi_accessible_get_name(node, nullptr);
  gchar* id = atspi_accessible_get_accessible_id(node, nullptr);
  s.name = name ? name : "";
  s.id = id ? id : "";
  s.role = atspi_accessible_get_role(node, nullptr);
  g_free(name);
  g_free(id);
  return s;
}

bool Showing(AtspiAccessible* node) {
  AtspiStateSet* states = atspi_accessible_get_state_set(node);
  bool showing = states != nullptr && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
  if (states != nullptr) g_object_unref(states);
  return showing;
}

void Descendants(AtspiAccessible* node, std::vector<Seen>* out) {
  int count = atspi_accessible_get_child_count(node, nullptr);
  for (int k = 0; k < count; k++) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(node, k, nullptr);
    if (child == nullptr) continue;
    out->push_back(Look(child));
    Descendants(child, out);
  }
}

// left top right bottom on the screen.
std::string Extents(AtspiAccessible* node) {
  AtspiComponent* component = atspi_accessible_get_component_iface(node);
  AtspiRect* r = component ? atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr) : nullptr;
  char text[64] = "-1 -1 -1 -1";
  if (r != nullptr) std::snprintf(text, sizeof text, "%d %d %d %d", r->x, r->y, r->x + r->width, r->y + r->height);
  g_free(r);
  if (component != nullptr) g_object_unref(component);
  return text;
}

std::string Text(AtspiAccessible* node) {
  AtspiText* text = atspi_accessible_get_text_iface(node);
  if (text == nullptr) return "";
  int count = atspi_text_get_character_count(text, nullptr);
  gchar* all = atspi_text_get_text(text, 0, count, nullptr);
  std::string result = all ? all : "";
  g_free(all);
  g_object_unref(text);
  return result;
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
  return out;
}

// One line for a top-level window; for the dialog one more for each
// control (its id, role and screen rectangle), for a box what it shows.
void SeeWindow(AtspiAccessible* window) {
  std::vector<Seen> inside;
  Descendants(window, &inside);
  bool dialog = false;
  for (const Seen& s : inside) dialog = dialog || s.id == CLOSE_ID;
  std::printf("window %s rect %s", dialog ? "dialog" : "box", Extents(window).c_str());
  if (dialog) {
    std::printf("\n");
    for (const Seen& s : inside) {
      if (s.id.empty()) continue;
      gchar* role = atspi_role_get_name(s.role);
      std::printf("control %s %s %s\n", s.id.c_str(), role, Extents(s.node).c_str());
      g_free(role);
    }
    return;
  }
  int icons = 0, buttons = 0;
  std::string button, buttonRect, text;
  for (const Seen& s : inside) {
    if (s.role == ATSPI_ROLE_ICON && Showing(s.node)) icons++;
    if (s.role == ATSPI_ROLE_PUSH_BUTTON && Showing(s.node)) buttons++, button = s.name, buttonRect = Extents(s.node);
    if (s.role == ATSPI_ROLE_LABEL && Showing(s.node)) {
      std::string shown = Text(s.node);
      if (shown.size() > text.size()) text = shown;
    }
  }
  std::printf(" icon %d buttons %d button %s at %s length %zu text %s\n", icons, buttons, button.c_str(),
              buttonRect.c_str(), text.size(), Escaped(text).c_str());
}

int Windows() {
  if (atspi_init() > 1) {
    std::printf("error no-accessibility-bus\n");
    return 1;
  }
  AtspiAccessible* desktop = atspi_get_desktop(0);
  int apps = atspi_accessible_get_child_count(desktop, nullptr);
  for (int a = 0; a < apps; a++) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, a, nullptr);
    int windows = app ? atspi_accessible_get_child_count(app, nullptr) : 0;
    for (int w = 0; w < windows; w++) {
      AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, nullptr);
      if (window != nullptr && Look(window).name == TITLE && Showing(window)) SeeWindow(window);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "expect") == 0) return Expect(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "windows") == 0) return Windows();
  std::fprintf(stderr, "usage: native_probe expect RESOURCES.res | native_probe windows\n");
  return 2;
}
