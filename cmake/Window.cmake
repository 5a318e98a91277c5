# The window system the program needs, on Linux (platform/window). The
# template, bitmap and icon readers need nothing but the C++ library
# (brantwell_window_parts); the dialog manager,
# message boxes and the program's main are drawn with GTK 3
# (brantwell_window), which only the program links: GTK's headers and
# libraries reach no other target.
add_library(brantwell_window_parts STATIC
  platform/window/dialog_template.cpp
  platform/window/dib_image.cpp)
brantwell_layer(brantwell_window_parts platform)
target_link_libraries(brantwell_window_parts PUBLIC brantwell_flags)

find_package(PkgConfig REQUIRED)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
add_library(brantwell_window STATIC
  platform/window/gtk_dialog.cpp
  platform/window/gtk_icons.cpp
  platform/window/gtk_message_box.cpp
  platform/window/program_main.cpp
  platform/window/wine_fonts.cpp)
brantwell_layer(brantwell_window platform)
target_link_libraries(brantwell_window PUBLIC brantwell_system PRIVATE brantwell_window_parts PkgConfig::GTK3
  PkgConfig::FONTCONFIG)
