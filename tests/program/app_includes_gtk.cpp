// Must not build: above platform/ GTK does not exist; the program's own code
// sees only the Windows calls of platform/window.h.
#include <gtk/gtk.h>
