// native_probe: looks at the native program's windows from beside it and
// says what it sees in lines of "key values" for the program's tests, as
// window_probe does for the Windows program under Wine.
//   native_probe expect RESOURCES.res  what dialog template 100 of the
//                                      program's compiled resources implies
//                                      in the font the program finds on this
//                                      display (see template_report.h), and
//                                        screen WIDTH HEIGHT
//   native_probe windows TITLE         every showing top-level window titled
//                                      TITLE as assistive technology (AT-SPI)
//                                      sees it: the dialog (the window with
//                                      control 1003) as
//                                        dialog L T R B
//                                        control ID KIND L T R B
//                                      and each box as
//                                        box L T R B icons N buttons N button L T R B TEXT
//                                        text TEXT
//                                      all on the screen.
#include <atspi/atspi.h>
#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/window/wine_fonts.h"
#include "tests/program/template_report.h"

namespace {

const char* const CLOSE_ID = "1003";  // the dialog is the window with the "Close" button
constexpr uint16_t DIALOG_TYPE = 5, DIALOG_NUMBER = 100;
constexpr int SCREEN_DPI_DEFAULT = 96;
const char* const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

std::vector<uint8_t> ReadWholeFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int k = n - 1; k >= 0 && at + k < b.size(); k--) v = v << 8 | b[at + k];
  return v;
}

// Skips a name-or-number field of a .res entry's header; sets number when it
// is one.
size_t SkipId(const std::vector<uint8_t>& b, size_t at, int* number) {
  *number = -1;
  if (Le(b, at, 2) == 0xFFFF) {
    *number = static_cast<int>(Le(b, at + 2, 2));
    return at + 4;
  }
  while (at + 2 <= b.size() && Le(b, at, 2) != 0) at += 2;
  return at + 2;
}

// Where the data of resource DIALOG 100 lie in a compiled resource file.
bool FindTemplate(const std::vector<uint8_t>& res, size_t* start, size_t* size) {
  size_t at = 0;
  while (at + 8 <= res.size()) {
    uint32_t dataSize = Le(res, at, 4), headerSize = Le(res, at + 4, 4);
    int type = 0, name = 0;
    SkipId(res, SkipId(res, at + 8, &type), &name);
    if (type == DIALOG_TYPE && name == DIALOG_NUMBER) {
      *start = at + headerSize;
      *size = dataSize;
      return *start + dataSize <= res.size();
    }
    at = (at + headerSize + dataSize + 3) & ~static_cast<size_t>(3);
  }
  return false;
}

// As the window layer sets a template's font: its face at its size in pixels.
void MeasureWithPango(const FontWanted& f, FontMeasured* out) {
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, f.face);
  pango_font_description_set_absolute_size(font, f.pixels * PANGO_SCALE);
  pango_font_description_set_weight(font, static_cast<PangoWeight>(f.weight));
  pango_font_description_set_style(font, f.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  PangoContext* context = gdk_pango_context_get();
  PangoLayout* layout = pango_layout_new(context);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, ALPHABET, -1);
  pango_layout_get_pixel_size(layout, &out->alphabetWidth, &out->height);
  PangoFont* loaded = pango_context_load_font(context, font);
  PangoFontDescription* described = loaded ? pango_font_describe(loaded) : nullptr;
  g_strlcpy(out->found, described ? pango_font_description_get_family(described) : "none", sizeof out->found);
  if (described != nullptr) pango_font_description_free(described);
  if (loaded != nullptr) g_object_unref(loaded);
  g_object_unref(layout);
  g_object_unref(context);
  pango_font_description_free(font);
}

int Expect(const char* resources) {
  AddWineFonts();
  gtk_init(nullptr, nullptr);
  std::vector<uint8_t> res = ReadWholeFile(resources);
  size_t start = 0, size = 0;
  double resolution = gdk_screen_get_resolution(gdk_screen_get_default());
  int dpi = resolution > 0 ? static_cast<int>(std::lround(resolution)) : SCREEN_DPI_DEFAULT;
  TemplateOutline outline{};
  if (!FindTemplate(res, &start, &size)) {
    std::printf("error no-template\n");
    return 1;
  }
  if (!ReportTemplate(res.data() + start, size, dpi, MeasureWithPango, &outline)) return 1;
  GdkRectangle screen;
  gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_display_get_default()), &screen);
  std::printf("screen %d %d\n", screen.width, screen.height);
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

// The window layer's controls by their role: push buttons, group boxes
// (frames), bitmap statics (drawing areas) and text statics (labels).
const char* KindOfRole(AtspiRole role) {
  switch (role) {
    case ATSPI_ROLE_PUSH_BUTTON: return "button";
    case ATSPI_ROLE_PANEL: return "groupbox";
    case ATSPI_ROLE_DRAWING_AREA: return "picture";
    case ATSPI_ROLE_LABEL: return "text";
    default: return "other";
  }
}

void PrintDialog(AtspiAccessible* window, const std::vector<Seen>& inside) {
  std::printf("dialog %s\n", Extents(window).c_str());
  for (const Seen& s : inside)
    if (!s.id.empty()) std::printf("control %s %s %s\n", s.id.c_str(), KindOfRole(s.role), Extents(s.node).c_str());
}

void PrintBox(AtspiAccessible* window, const std::vector<Seen>& inside) {
  int icons = 0, buttons = 0;
  std::string button, buttonRect = "-1 -1 -1 -1", text;
  for (const Seen& s : inside) {
    if (!Showing(s.node)) continue;
    if (s.role == ATSPI_ROLE_ICON) icons++;
    if (s.role == ATSPI_ROLE_PUSH_BUTTON) buttons++, button = s.name, buttonRect = Extents(s.node);
    if (s.role == ATSPI_ROLE_LABEL) {
      std::string shown = Text(s.node);
      if (shown.size() > text.size()) text = shown;
    }
  }
  std::printf("box %s icons %d buttons %d button %s %s\ntext ", Extents(window).c_str(), icons, buttons,
              buttonRect.c_str(), button.c_str());
  PrintEscaped(text.c_str());
}

int Windows(const char* title) {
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
      if (window == nullptr || Look(window).name != title || !Showing(window)) continue;
      std::vector<Seen> inside;
      Descendants(window, &inside);
      bool dialog = false;
      for (const Seen& s : inside) dialog = dialog || s.id == CLOSE_ID;
      if (dialog) PrintDialog(window, inside);
      else PrintBox(window, inside);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "expect") == 0) return Expect(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "windows") == 0) return Windows(argv[2]);
  std::fprintf(stderr, "usage: native_probe expect RESOURCES.res | native_probe windows TITLE\n");
  return 2;
}
