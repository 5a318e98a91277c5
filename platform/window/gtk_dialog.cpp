// The dialog manager on GTK 3: a modal dialog built from an extended dialog
// template among the program's resources, whose procedure receives the
// messages Windows sends in the same situations.
//
// The template's font sets the dialog units: its face and size go to the
// system's fonts, and the base units come from the font found, as Windows
// finds them. The window is a GTK window without decorations; the
// modal-dialog frame is drawn around the client area, a GtkLayout holding the
// controls at their places in template order (the first on top). Push
// buttons are GtkButtons, a group box a GtkFrame, a bitmap static a drawing
// area. Presses that no button takes reach the dialog as WM_LBUTTONDOWN.
//
// It draws what a dialog of this program's kind holds: a centred window
// with no owner, push buttons with plain labels, group boxes and pictures.
// A template's text statics are left out, a button's "&" is shown as it is,
// an owner is not looked at, and every dialog opens centred on the screen.
#include <cstring>
#include <utility>

#include "platform/window/dialog_template.h"
#include "platform/window/window_system.h"

struct WindowRecord {
  GtkWidget* widget;
  WindowRecord* dialog;  // a control's dialog; a dialog's own record
  int16_t id;
  // Dialogs only.
  DLGPROC procedure;
  uint32_t exStyle;
  INT_PTR result;
  bool ended;
  int frame;  // pixels between the window's edge and its client area
  double opacity;
  HICON icons[2];
  guint postedCancel;
  GtkCssProvider* controlStyle;
  WindowRecord* controls[TEMPLATE_MAX_CONTROLS];
  int controlCount;
  int defaultId;  // the push button Tab last moved to, which Enter presses; 0: none
  // Bitmap statics only.
  GdkPixbuf* image;
  bool centreImage, bordered;
};

namespace {

constexpr uint32_t WS_CAPTION_STYLE = 0x00C00000u;
constexpr uint32_t WS_EX_LAYERED_STYLE = 0x00080000u;
constexpr uint32_t DS_MODALFRAME_STYLE = 0x80u;
constexpr int MODAL_FRAME_PIXELS = 3;  // a raised two-line edge and a line of the face colour
constexpr int BORDER_PIXELS = 1;
constexpr int DEFAULT_DPI = 96;
constexpr int DEFAULT_WEIGHT = 400;
constexpr int SYSTEM_FONT_POINTS = 8;          // for a template that names no font
const char* const SYSTEM_FONT_FACE = "Sans";
constexpr WPARAM SYSTEM_COMMAND_MASK = 0xFFF0;
const char* const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The edge colours of a raised frame, outer line first: light top-left, dark bottom-right.
struct EdgeColours {
  double light, dark;  // grey levels
};
const EdgeColours FRAME_EDGES[2] = {{0.89, 0.41}, {1.0, 0.63}};
constexpr double WINDOW_FRAME_GREY = 0.0;  // the black line of a bordered control

WindowRecord* DialogOf(HWND window) { return window == nullptr ? nullptr : window->dialog; }

WindowRecord* ControlWithId(WindowRecord* dialog, int id) {
  for (int k = 0; k < dialog->controlCount; k++)
    if (dialog->controls[k]->id == id) return dialog->controls[k];
  return nullptr;
}

void Command(WindowRecord* dialog, int id) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(ControlWithId(dialog, id)));
}

// The font of the template: its face and size in pixels of this screen.
PangoFontDescription* TemplateFont(const DialogTemplate& t) {
  double dpi = gdk_screen_get_resolution(gdk_screen_get_default());
  int points = t.hasFont ? t.pointSize : SYSTEM_FONT_POINTS;
  int pixels = PointsToPixels(points, dpi > 0 ? static_cast<int>(dpi + 0.5) : DEFAULT_DPI);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, t.hasFont && t.face[0] ? t.face : SYSTEM_FONT_FACE);
  pango_font_description_set_absolute_size(font, pixels * PANGO_SCALE);
  pango_font_description_set_weight(font, static_cast<PangoWeight>(t.weight != 0 ? t.weight : DEFAULT_WEIGHT));
  pango_font_description_set_style(font, t.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return font;
}

BaseUnits MeasureBaseUnits(const PangoFontDescription* font) {
  PangoContext* context = gdk_pango_context_get();
  PangoLayout* layout = pango_layout_new(context);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, ALPHABET, -1);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  g_object_unref(context);
  return BaseUnitsOfFont(width, height);
}

// The controls take the template's font and no minimum size of the theme's,
// so that each is exactly as large as the template makes it. A group box's
// line runs through the middle of its title's line, as on Windows, where
// the title would be.
GtkCssProvider* ControlStyle(const PangoFontDescription* font, BaseUnits units) {
  char family[TEMPLATE_TEXT_BYTES];
  size_t n = 0;
  for (const char* c = pango_font_description_get_family(font); *c && n + 1 < sizeof family; c++)
    if (*c != '"' && *c != '\\') family[n++] = *c;
  family[n] = 0;
  gchar* css = g_strdup_printf(
      "* { font-family: \"%s\"; font-size: %dpx; font-weight: %d; font-style: %s;"
      " min-width: 0; min-height: 0; padding: 0; }"
      " frame > border { margin-top: %dpx; }",
      family, pango_font_description_get_size(font) / PANGO_SCALE, pango_font_description_get_weight(font),
      pango_font_description_get_style(font) == PANGO_STYLE_ITALIC ? "italic" : "normal", units.y / 2);
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  g_free(css);
  return provider;
}

void OnClicked(GtkButton*, gpointer control) {
  WindowRecord* c = static_cast<WindowRecord*>(control);
  if (!c->dialog->ended) Command(c->dialog, c->id);
}

// The bitmap inside the border, centred and clipped or from the top left.
gboolean DrawBitmapStatic(GtkWidget* widget, cairo_t* cr, gpointer control) {
  WindowRecord* c = static_cast<WindowRecord*>(control);
  int width = gtk_widget_get_allocated_width(widget), height = gtk_widget_get_allocated_height(widget);
  int inset = c->bordered ? BORDER_PIXELS : 0;
  int insideWidth = width - 2 * inset, insideHeight = height - 2 * inset;
  if (c->image != nullptr && insideWidth > 0 && insideHeight > 0) {
    int x = inset, y = inset;
    if (c->centreImage) {
      x += (insideWidth - gdk_pixbuf_get_width(c->image)) / 2;
      y += (insideHeight - gdk_pixbuf_get_height(c->image)) / 2;
    }
    cairo_save(cr);
    cairo_rectangle(cr, inset, inset, insideWidth, insideHeight);
    cairo_clip(cr);
    gdk_cairo_set_source_pixbuf(cr, c->image, x, y);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  if (c->bordered) {
    cairo_set_source_rgb(cr, WINDOW_FRAME_GREY, WINDOW_FRAME_GREY, WINDOW_FRAME_GREY);
    cairo_set_line_width(cr, BORDER_PIXELS);
    cairo_rectangle(cr, 0.5, 0.5, width - 1, height - 1);
    cairo_stroke(cr);
  }
  return FALSE;
}

GtkWidget* ButtonWidget(WindowRecord* c, const TemplateControl& t) {
  uint32_t kind = t.style & BS_TYPEMASK;
  if (kind == BS_GROUPBOX) return gtk_frame_new(t.title.text[0] ? t.title.text : nullptr);
  if (kind != BS_PUSHBUTTON && kind != BS_DEFPUSHBUTTON) return nullptr;
  GtkWidget* button = gtk_button_new_with_label(t.title.text);
  gtk_widget_set_can_focus(button, (t.style & WS_TABSTOP) != 0);
  g_signal_connect(button, "clicked", G_CALLBACK(OnClicked), c);
  return button;
}

// A picture static; null for the other kinds of static.
GtkWidget* StaticWidget(WindowRecord* c, const TemplateControl& t, HINSTANCE instance) {
  if ((t.style & SS_TYPEMASK) != SS_BITMAP) return nullptr;
  c->image = t.title.isNumber ? LoadBitmapPixbuf(instance, t.title.number) : nullptr;
  c->centreImage = (t.style & SS_CENTERIMAGE) != 0;
  c->bordered = (t.style & WS_BORDER) != 0;
  GtkWidget* area = gtk_drawing_area_new();
  g_signal_connect(area, "draw", G_CALLBACK(DrawBitmapStatic), c);
  return area;
}

// Control ids are given to assistive technology as the accessible id, the
// way Windows gives them to UI Automation as the automation id.
void NameForAssistiveTechnology(GtkWidget* widget, int id) {
  char text[16];
  g_snprintf(text, sizeof text, "%d", id);
  atk_object_set_accessible_id(gtk_widget_get_accessible(widget), text);
}

// Adds the control; false for a kind of control we do not draw.
bool AddControl(WindowRecord* dialog, GtkWidget* client, const TemplateControl& t, BaseUnits units,
                HINSTANCE instance) {
  WindowRecord* c = new WindowRecord{};
  c->dialog = dialog;
  c->id = t.id;
  GtkWidget* widget = t.kind == ControlClass::Button ? ButtonWidget(c, t)
                      : t.kind == ControlClass::Static ? StaticWidget(c, t, instance)
                                                       : nullptr;
  if (widget == nullptr) {
    delete c;
    return false;
  }
  c->widget = widget;
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(dialog->controlStyle),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  NameForAssistiveTechnology(widget, t.id);
  gtk_widget_set_size_request(widget, DialogUnitsAcross(t.cx, units), DialogUnitsDown(t.cy, units));
  gtk_layout_put(GTK_LAYOUT(client), widget, DialogUnitsAcross(t.x, units), DialogUnitsDown(t.y, units));
  gtk_widget_set_visible(widget, (t.style & WS_VISIBLE) != 0);
  dialog->controls[dialog->controlCount++] = c;
  return true;
}

// The raised frame of a modal dialog, drawn in the window's border.
gboolean DrawFrame(GtkWidget* window, cairo_t* cr, gpointer dialog) {
  int frame = static_cast<WindowRecord*>(dialog)->frame;
  int width = gtk_widget_get_allocated_width(window), height = gtk_widget_get_allocated_height(window);
  cairo_set_line_width(cr, 1);
  for (int line = 0; line < frame && line < 2; line++) {
    double x0 = line + 0.5, y0 = line + 0.5, x1 = width - line - 0.5, y1 = height - line - 0.5;
    cairo_set_source_rgb(cr, FRAME_EDGES[line].light, FRAME_EDGES[line].light, FRAME_EDGES[line].light);
    cairo_move_to(cr, x0, y1 - 1);
    cairo_line_to(cr, x0, y0);
    cairo_line_to(cr, x1 - 1, y0);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, FRAME_EDGES[line].dark, FRAME_EDGES[line].dark, FRAME_EDGES[line].dark);
    cairo_move_to(cr, x1, y0);
    cairo_line_to(cr, x1, y1);
    cairo_line_to(cr, x0, y1);
    cairo_stroke(cr);
  }
  return FALSE;
}

// A press of the left button that no control took: WM_LBUTTONDOWN with the
// client-area position. Presses on the frame itself do nothing.
gboolean OnPress(GtkWidget* window, GdkEventButton* event, gpointer dialog) {
  WindowRecord* d = static_cast<WindowRecord*>(dialog);
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY || d->ended) return TRUE;
  int left = 0, top = 0;
  gdk_window_get_origin(gtk_widget_get_window(window), &left, &top);
  int x = static_cast<int>(event->x_root) - left - d->frame, y = static_cast<int>(event->y_root) - top - d->frame;
  int width = gtk_widget_get_allocated_width(window) - 2 * d->frame;
  int height = gtk_widget_get_allocated_height(window) - 2 * d->frame;
  if (x >= 0 && y >= 0 && x < width && y < height) SendMessageA(d, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  return TRUE;
}

// Moves the focus to the next or previous tab stop. A push button that
// takes it becomes the one Enter presses, as the dialog manager makes it
// the default button; focus on anything else leaves none.
void TabTo(WindowRecord* d, GtkWidget* window, bool backward) {
  gtk_widget_child_focus(window, backward ? GTK_DIR_TAB_BACKWARD : GTK_DIR_TAB_FORWARD);
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
  d->defaultId = 0;
  for (int k = 0; k < d->controlCount; k++)
    if (d->controls[k]->widget == focus && GTK_IS_BUTTON(focus)) d->defaultId = d->controls[k]->id;
}

// The keys the dialog manager turns into commands: Escape is IDCANCEL and
// Enter presses the button Tab made the default, or else is IDOK; Alt+F4
// is the system's close.
gboolean OnKey(GtkWidget* window, GdkEventKey* event, gpointer dialog) {
  WindowRecord* d = static_cast<WindowRecord*>(dialog);
  guint key = event->keyval;
  bool alt = (event->state & GDK_MOD1_MASK) != 0;
  if (d->ended) return TRUE;
  if (key == GDK_KEY_Escape) Command(d, IDCANCEL);
  else if (key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter)
    Command(d, d->defaultId != 0 ? d->defaultId : IDOK);
  else if (key == GDK_KEY_Tab || key == GDK_KEY_ISO_Left_Tab)
    TabTo(d, window, key == GDK_KEY_ISO_Left_Tab || (event->state & GDK_SHIFT_MASK) != 0);
  else if (key == GDK_KEY_F4 && alt) SendMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0);
  else return FALSE;
  return TRUE;
}

// The window manager's close: the system's close command. The window stays
// until the dialog ends.
gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer dialog) {
  WindowRecord* d = static_cast<WindowRecord*>(dialog);
  if (!d->ended) SendMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0);
  return TRUE;
}

gboolean PostedCancel(gpointer dialog) {
  WindowRecord* d = static_cast<WindowRecord*>(dialog);
  d->postedCancel = 0;
  if (!d->ended) Command(d, IDCANCEL);
  return G_SOURCE_REMOVE;
}

// The window's constant opacity goes to the window manager and compositor
// (on X the window's _NET_WM_WINDOW_OPACITY).
void ApplyOpacity(GtkWidget* window, gpointer dialog) {
  gdk_window_set_opacity(gtk_widget_get_window(window), static_cast<WindowRecord*>(dialog)->opacity);
}

int FramePixels(const DialogTemplate& t) {
  if ((t.exStyle & WS_EX_DLGMODALFRAME) != 0 || (t.style & DS_MODALFRAME_STYLE) != 0) return MODAL_FRAME_PIXELS;
  return (t.style & WS_BORDER) != 0 ? BORDER_PIXELS : 0;
}

GtkWidget* TopLevel(WindowRecord* d, const DialogTemplate& t) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), t.caption);
  gtk_window_set_decorated(GTK_WINDOW(window), (t.style & WS_CAPTION_STYLE) == WS_CAPTION_STYLE);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_container_set_border_width(GTK_CONTAINER(window), static_cast<guint>(d->frame));
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK | GDK_KEY_PRESS_MASK);
  g_signal_connect(window, "button-press-event", G_CALLBACK(OnPress), d);
  g_signal_connect(window, "key-press-event", G_CALLBACK(OnKey), d);
  g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), d);
  g_signal_connect_after(window, "draw", G_CALLBACK(DrawFrame), d);
  g_signal_connect_after(window, "realize", G_CALLBACK(ApplyOpacity), d);
  return window;
}

// The dialog with its controls, not shown yet; null for a damaged template.
WindowRecord* CreateDialog(HINSTANCE instance, LPCSTR name, DLGPROC procedure) {
  HRSRC found = FindResourceA(instance, name, RT_DIALOG);
  const uint8_t* bytes = found ? static_cast<const uint8_t*>(LockResource(LoadResource(instance, found))) : nullptr;
  static DialogTemplate t;  // large; read and used on the main thread only
  if (bytes == nullptr || !ReadDialogTemplate(bytes, SizeofResource(instance, found), &t)) return nullptr;
  if (t.hasFont) UseCodePageOfCharset(t.charset);
  PangoFontDescription* font = TemplateFont(t);
  BaseUnits units = MeasureBaseUnits(font);
  WindowRecord* d = new WindowRecord{};
  d->dialog = d;
  d->procedure = procedure;
  d->exStyle = t.exStyle;
  d->frame = FramePixels(t);
  d->opacity = 1.0;
  d->controlStyle = ControlStyle(font, units);
  pango_font_description_free(font);
  d->widget = TopLevel(d, t);
  GtkWidget* client = gtk_layout_new(nullptr, nullptr);  // clips controls that reach past it
  int width = DialogUnitsAcross(t.cx, units), height = DialogUnitsDown(t.cy, units);
  gtk_layout_set_size(GTK_LAYOUT(client), static_cast<guint>(width), static_cast<guint>(height));
  gtk_widget_set_size_request(client, width, height);
  gtk_container_add(GTK_CONTAINER(d->widget), client);
  gtk_widget_show(client);
  for (int k = t.controlCount - 1; k >= 0; k--) AddControl(d, client, t.controls[k], units, instance);
  // Added last first, so that the first is drawn on top; kept in template order.
  for (int k = 0, j = d->controlCount - 1; k < j; k++, j--) std::swap(d->controls[k], d->controls[j]);
  return d;
}

WindowRecord* FirstTabStop(WindowRecord* d) {
  for (int k = 0; k < d->controlCount; k++)
    if (gtk_widget_get_can_focus(d->controls[k]->widget)) return d->controls[k];
  return nullptr;
}

void DestroyDialog(WindowRecord* d) {
  if (d->postedCancel != 0) g_source_remove(d->postedCancel);
  gtk_widget_destroy(d->widget);
  for (int k = 0; k < d->controlCount; k++) {
    if (d->controls[k]->image != nullptr) g_object_unref(d->controls[k]->image);
    delete d->controls[k];
  }
  g_object_unref(d->controlStyle);
  delete d;
}

void SetIcons(WindowRecord* d) {
  GList* list = nullptr;
  for (HICON icon : d->icons)
    if (icon != nullptr && g_list_find(list, IconPixbuf(icon)) == nullptr) list = g_list_append(list, IconPixbuf(icon));
  gtk_window_set_icon_list(GTK_WINDOW(d->widget), list);
  g_list_free(list);
}

// The system's move by the caption: the window manager moves the window with
// the pointer from the press that asked for it until the button is released.
void MoveWithPointer(WindowRecord* d) {
  GdkEvent* event = gtk_get_current_event();
  if (event != nullptr && event->type == GDK_BUTTON_PRESS) {
    gtk_window_begin_move_drag(GTK_WINDOW(d->widget), static_cast<gint>(event->button.button),
                               static_cast<gint>(event->button.x_root), static_cast<gint>(event->button.y_root),
                               event->button.time);
  } else {
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(d->widget)));
    gint x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(d->widget), GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
  }
  if (event != nullptr) gdk_event_free(event);
}

LRESULT DefaultHandling(WindowRecord* window, UINT message, WPARAM first, LPARAM second) {
  WindowRecord* d = window->dialog;
  if (window != d) return 0;
  if (message == WM_SYSCOMMAND && (first & SYSTEM_COMMAND_MASK) == SC_MOVE) {
    MoveWithPointer(d);
  } else if (message == WM_SYSCOMMAND && (first & SYSTEM_COMMAND_MASK) == SC_CLOSE) {
    SendMessageA(d, WM_CLOSE, 0, 0);
  } else if (message == WM_SETICON && (first == ICON_SMALL || first == ICON_BIG)) {
    HICON previous = d->icons[first];
    d->icons[first] = reinterpret_cast<HICON>(second);
    SetIcons(d);
    return reinterpret_cast<LRESULT>(previous);
  } else if (message == WM_CLOSE && !d->ended && d->postedCancel == 0) {
    d->postedCancel = g_idle_add(PostedCancel, d);
  }
  return 0;
}

}  // namespace

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND /*owner*/, DLGPROC procedure, LPARAM parameter) {
  if (!WindowSystemReady() || procedure == nullptr) return -1;
  WindowRecord* d = CreateDialog(instance, name, procedure);
  if (d == nullptr) return -1;
  WindowRecord* focus = FirstTabStop(d);
  if (SendMessageA(d, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), parameter) != 0 && focus != nullptr)
    gtk_widget_grab_focus(focus->widget);
  if (!d->ended) gtk_widget_show(d->widget);
  RunModalLoop(&d->ended);
  INT_PTR result = d->result;
  DestroyDialog(d);
  return result;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  WindowRecord* d = DialogOf(dialog);
  if (d == nullptr) return FALSE;
  d->result = result;
  d->ended = true;
  gtk_widget_hide(d->widget);
  return TRUE;
}

// The dialog's procedure first; what it leaves (a zero result) the system does.
LRESULT SendMessageA(HWND window, UINT message, WPARAM first, LPARAM second) {
  if (window == nullptr) return 0;
  WindowRecord* d = window->dialog;
  if (window == d && d->procedure != nullptr && d->procedure(window, message, first, second) != 0) return 0;
  return DefaultHandling(window, message, first, second);
}

BOOL SetLayeredWindowAttributes(HWND window, COLORREF /*key*/, BYTE alpha, DWORD flags) {
  WindowRecord* d = DialogOf(window);
  if (d == nullptr || window != d || (d->exStyle & WS_EX_LAYERED_STYLE) == 0) return FALSE;
  if ((flags & LWA_ALPHA) == 0) return TRUE;
  d->opacity = alpha / 255.0;
  if (gtk_widget_get_realized(d->widget)) ApplyOpacity(d->widget, d);
  return TRUE;
}

// The press's implicit grab is given up; the window manager's move takes
// the pointer next.
BOOL ReleaseCapture() {
  if (!WindowSystemReady()) return FALSE;
  gdk_seat_ungrab(gdk_display_get_default_seat(gdk_display_get_default()));
  return TRUE;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
  if (window == nullptr || text == nullptr) return FALSE;
  gchar* utf8 = TextFromProgram(text);
  bool set = true;
  if (window == window->dialog) gtk_window_set_title(GTK_WINDOW(window->widget), utf8);
  else if (GTK_IS_BUTTON(window->widget)) gtk_button_set_label(GTK_BUTTON(window->widget), utf8);
  else set = false;
  g_free(utf8);
  return set;
}

void RunModalLoop(const bool* done) {
  while (!*done) gtk_main_iteration();
}
