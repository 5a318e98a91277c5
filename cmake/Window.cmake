# The window calls on Linux. The template, bitmap and icon readers need
# nothing but the C++ library (brantwell_window_parts); the dialog manager,
# message boxes and the program's main are drawn with GTK 3
# (brantwell_window), which only the program links: GTK's headers and
# libraries reach no other target.
add_library(brantwell_window_parts STATIC
  platform/linux/dialog_template.cpp
  platform/linux/dib_image.cpp)
brantwell_layer(brantwell_window_parts platform)
target_link_libraries(brantwell_window_parts PUBLIC brantwell_flags)

find_package(PkgConfig REQUIRED)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
add_library(brantwell_window STATIC
  platform/linux/gtk_dialog.cpp
  platform/linux/gtk_icons.cpp
  platform/linux/gtk_message_box.cpp
  platform/linux/program_main.cpp)
brantwell_layer(brantwell_window platform)
target_link_libraries(brantwell_window PUBLIC brantwell_platform PRIVATE brantwell_window_parts PkgConfig::GTK3)
