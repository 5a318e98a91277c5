// MessageBoxA on GTK 3: a small window with the icon the flags name, the
// text and one OK button. Like the system's box it runs a loop of its own
// until it is dismissed, and every other window of the program goes on
// working meanwhile, so a further box may open from a window left enabled.
#include "platform/window/window_system.h"

namespace {

constexpr UINT MB_ICONMASK = 0x000000F0u;
constexpr UINT MB_ICONHAND = 0x10u, MB_ICONQUESTION = 0x20u, MB_ICONEXCLAMATION = 0x30u;
constexpr int BOX_SPACING = 12;
constexpr int TEXT_WIDTH_CHARS = 80;
const char* const DEFAULT_CAPTION = "Error";  // as Windows titles a box given no caption

const char* IconName(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return "dialog-error";
    case MB_ICONQUESTION: return "dialog-question";
    case MB_ICONEXCLAMATION: return "dialog-warning";
    case MB_ICONINFORMATION: return "dialog-information";
    default: return nullptr;
  }
}

struct OpenBox {
  bool dismissed;
};

// OK, Escape and the window manager's close all dismiss the box with IDOK.
// It goes from the screen at once, even while a box opened after it keeps
// its own loop running (and so this box's call from returning).
void OnResponse(GtkDialog* dialog, gint, gpointer box) {
  gtk_widget_hide(GTK_WIDGET(dialog));
  static_cast<OpenBox*>(box)->dismissed = true;
}

GtkWidget* BoxContent(const char* text, UINT type) {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, BOX_SPACING);
  gtk_container_set_border_width(GTK_CONTAINER(row), BOX_SPACING);
  if (const char* icon = IconName(type)) {
    GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
    gtk_widget_set_valign(image, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
  }
  gchar* utf8 = TextFromProgram(text);
  GtkWidget* label = gtk_label_new(utf8);
  g_free(utf8);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), TEXT_WIDTH_CHARS);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
  gtk_widget_show_all(row);
  return row;
}

}  // namespace

int MessageBoxA(HWND /*owner*/, LPCSTR text, LPCSTR caption, UINT type) {
  if (!WindowSystemReady()) return 0;
  GtkWidget* box = gtk_dialog_new();
  gchar* title = TextFromProgram(caption != nullptr ? caption : DEFAULT_CAPTION);
  gtk_window_set_title(GTK_WINDOW(box), title);
  g_free(title);
  gtk_window_set_resizable(GTK_WINDOW(box), FALSE);
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(box))),
                    BoxContent(text != nullptr ? text : "", type));
  GtkWidget* ok = gtk_dialog_add_button(GTK_DIALOG(box), "OK", IDOK);
  gtk_widget_grab_focus(ok);
  OpenBox open{false};
  g_signal_connect(box, "response", G_CALLBACK(OnResponse), &open);
  gtk_widget_show(box);
  RunModalLoop(&open.dismissed);
  gtk_widget_destroy(box);
  return IDOK;
}
