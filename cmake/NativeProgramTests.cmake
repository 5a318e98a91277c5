# The native program's tests: its window parts, and the program itself on a
# virtual display, looked at from beside it through assistive technology.
pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2)
add_executable(native_probe tests/program/native_probe.cpp)
target_link_libraries(native_probe PRIVATE brantwell_flags PkgConfig::GTK3 PkgConfig::ATSPI)

# The program on a virtual display, used, looked at and listened to. Real
# time through one sound server and one display: nothing else may run meanwhile.
if(NOT BRANTWELL_SANITIZE AND NOT BRANTWELL_TSAN)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/screenshots)
  add_test(NAME program_native
    COMMAND ${CMAKE_SOURCE_DIR}/tests/program/program_native_test.sh $<TARGET_FILE:Brantwell>
            ${CMAKE_BINARY_DIR}/Brantwell_resources.res $<TARGET_FILE:native_probe> $<TARGET_FILE:banner_on_screen>
            ${BRANTWELL_GENERATED}/banner.bmp $<TARGET_FILE:brantwell-render> ${BRANTWELL_GENERATED}/brantwell.xm
            $<TARGET_FILE:capture_compare> ${CMAKE_BINARY_DIR}/screenshots/brantwell-gtk.png)
  set_tests_properties(program_native PROPERTIES RUN_SERIAL TRUE)
endif()
