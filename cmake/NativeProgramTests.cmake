# The native program's tests: its window parts, and the program itself on a
# virtual display, looked at from beside it through assistive technology.
find_package(GTest REQUIRED)
add_executable(window_parts_test tests/program/window_parts_test.cpp)
target_include_directories(window_parts_test PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(window_parts_test PRIVATE brantwell_window_parts brantwell_system GTest::gtest GTest::gtest_main)
brantwell_add_resources(window_parts_test tests/program/window_parts.rc)
add_test(NAME window_parts_test COMMAND window_parts_test)

pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2)
add_executable(native_probe tests/program/native_probe.cpp tests/program/template_report.cpp
  platform/window/wine_fonts.cpp)
target_include_directories(native_probe PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(native_probe PRIVATE brantwell_flags brantwell_window_parts PkgConfig::GTK3 PkgConfig::ATSPI
  PkgConfig::FONTCONFIG)

# The program on a virtual display, used, looked at and listened to. Real
# time through one sound server and one display: nothing else may run meanwhile.
if(NOT BRANTWELL_SANITIZE AND NOT BRANTWELL_TSAN)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/screenshots)
  set(wine_figures "")
  if(BRANTWELL_WINDOWS_BUILD)  # the Windows program's geometry under Wine, to compare with
    set(wine_figures --wine-run ${CMAKE_SOURCE_DIR}/tools/scripts/wine-run
        --wine-probe ${BRANTWELL_WINDOWS_BUILD}/tests/window_probe.exe
        --wine-program ${BRANTWELL_WINDOWS_BUILD}/Brantwell.exe)
  endif()
  add_test(NAME program_native
    COMMAND ${CMAKE_SOURCE_DIR}/tests/program/program_native_test.py --program $<TARGET_FILE:Brantwell>
            --resources ${CMAKE_BINARY_DIR}/Brantwell_resources.res --probe $<TARGET_FILE:native_probe>
            --title Brantwell --box-text ${CMAKE_SOURCE_DIR}/resources/information.txt --banner ${BRANTWELL_GENERATED}/banner.bmp
            --song ${BRANTWELL_GENERATED}/brantwell.xm --render $<TARGET_FILE:brantwell-render>
            --compare $<TARGET_FILE:capture_compare> --banner-check $<TARGET_FILE:banner_on_screen>
            --screenshot ${CMAKE_BINARY_DIR}/screenshots/brantwell-gtk.png ${wine_figures})
  set_tests_properties(program_native PROPERTIES RUN_SERIAL TRUE)
endif()

# GTK stays in platform/window: the program's own code cannot include it, and
# only the program loads it.
add_library(app_includes_gtk OBJECT EXCLUDE_FROM_ALL tests/program/app_includes_gtk.cpp)
target_link_libraries(app_includes_gtk PRIVATE brantwell_window brantwell_player)
brantwell_layer(app_includes_gtk platform base song mixer sequencer player app resources)
add_test(NAME layering_refuses_app_includes_gtk
  COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target app_includes_gtk)
set_tests_properties(layering_refuses_app_includes_gtk PROPERTIES PASS_REGULAR_EXPRESSION "gtk/gtk.h(: No such file|' file not found)")
# Its twin: the same source in the window layer, which sees GTK, builds.
add_library(app_includes_gtk_allowed OBJECT EXCLUDE_FROM_ALL tests/program/app_includes_gtk.cpp)
target_link_libraries(app_includes_gtk_allowed PRIVATE brantwell_system PkgConfig::GTK3)
add_test(NAME layering_allows_app_includes_gtk
  COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target app_includes_gtk_allowed)
set_tests_properties(layering_refuses_app_includes_gtk layering_allows_app_includes_gtk PROPERTIES RESOURCE_LOCK build_folder)
add_test(NAME gtk_only_in_program
  COMMAND ${CMAKE_SOURCE_DIR}/tests/program/gtk_only_in_program.sh $<TARGET_FILE:Brantwell>
          $<TARGET_FILE:brantwell-play> $<TARGET_FILE:brantwell-info> $<TARGET_FILE:brantwell-render>
          $<TARGET_FILE:brantwell_tests> $<TARGET_FILE:window_parts_test>)
