# The tests of a program of one's own: the makers on inputs of their own,
# and the one command run as a user runs it (tools/scripts/make-program),
# in builds of its own under make-yours/ that later runs reuse.
target_compile_definitions(brantwell_makers PUBLIC $<$<BOOL:${BRANTWELL_BOX_FONT}>:BRANTWELL_BOX_FONT="${BRANTWELL_BOX_FONT}">)
add_executable(makers_test tests/make_yours/makers_test.cpp tools/makers/xm_writer.cpp)
target_link_libraries(makers_test PRIVATE brantwell_makers GTest::gtest GTest::gtest_main)
target_compile_definitions(makers_test PRIVATE BRANTWELL_CHECK_SONG="$<TARGET_FILE:check_song>")
add_dependencies(makers_test check_song)
add_test(NAME makers_test COMMAND makers_test)

set(BRANTWELL_YOURS_SONG "${BRANTWELL_REAL_MODULES}/bomberclone/music/zb-tnt.xm" CACHE FILEPATH
    "The module by others a program of one's own is made from in the tests")
if(NOT BRANTWELL_SANITIZE AND NOT BRANTWELL_TSAN)
  add_test(NAME make_yours
    COMMAND ${CMAKE_SOURCE_DIR}/tests/make_yours/make_yours_test.sh ${BRANTWELL_YOURS_SONG}
            ${CMAKE_BINARY_DIR}/make-yours)
  set_tests_properties(make_yours PROPERTIES SKIP_RETURN_CODE 77 FIXTURES_SETUP make_yours_program)
endif()

# The program made by make_yours, used, looked at and listened to as the
# program's own tests use ours: its banner, its title, its box's text and
# its song are the inputs'. Real time through one display and one sound
# server: nothing else may run meanwhile.
set(yours ${CMAKE_BINARY_DIR}/make-yours)
set(yours_inputs --title Nightfall --box-text ${yours}/inputs/box.txt --banner ${yours}/inputs/banner.bmp
    --song ${BRANTWELL_YOURS_SONG} --render $<TARGET_FILE:brantwell-render> --compare $<TARGET_FILE:capture_compare>
    --banner-check $<TARGET_FILE:banner_on_screen>)
if(NOT BRANTWELL_SANITIZE AND NOT BRANTWELL_TSAN AND EXISTS ${CMAKE_SOURCE_DIR}/tests/program/program_native_test.py)
  add_test(NAME make_yours_native
    COMMAND ${CMAKE_SOURCE_DIR}/tests/program/program_native_test.py --program ${yours}/out/Nightfall
            --resources ${yours}/tree/linux/Brantwell_resources.res --probe $<TARGET_FILE:native_probe> ${yours_inputs}
            --screenshot ${CMAKE_BINARY_DIR}/screenshots/make-yours-gtk.png)
  set_tests_properties(make_yours_native PROPERTIES RUN_SERIAL TRUE FIXTURES_REQUIRED make_yours_program)
  # The same with a Cyrillic title and text, which the window layer reads in
  # the code page of the template's character set (Windows-1251).
  set(cyrillic_name "Ночь")
  add_test(NAME make_yours_cyrillic_native
    COMMAND ${CMAKE_SOURCE_DIR}/tests/program/program_native_test.py --program ${yours}/out-cyrillic/${cyrillic_name}
            --resources ${yours}/tree/linux/Brantwell_resources.res --probe $<TARGET_FILE:native_probe>
            --title ${cyrillic_name} --box-text ${yours}/inputs/cyrillic-box.txt --banner ${yours}/inputs/our-banner.bmp
            --song ${BRANTWELL_YOURS_SONG} --render $<TARGET_FILE:brantwell-render> --compare $<TARGET_FILE:capture_compare>
            --banner-check $<TARGET_FILE:banner_on_screen> --screenshot ${CMAKE_BINARY_DIR}/screenshots/make-yours-cyrillic-gtk.png)
  set_tests_properties(make_yours_cyrillic_native PROPERTIES RUN_SERIAL TRUE FIXTURES_REQUIRED make_yours_program)
endif()
if(BRANTWELL_WINDOWS_BUILD AND NOT BRANTWELL_SANITIZE AND NOT BRANTWELL_TSAN
   AND EXISTS ${CMAKE_SOURCE_DIR}/tests/program/program_test.py)
  add_test(NAME make_yours_under_wine
    COMMAND ${CMAKE_SOURCE_DIR}/tests/program/program_test.py --program ${yours}/out/Nightfall.exe
            --probe ${BRANTWELL_WINDOWS_BUILD}/tests/window_probe.exe --wine-run ${CMAKE_SOURCE_DIR}/tools/scripts/wine-run
            ${yours_inputs} --screenshot ${CMAKE_BINARY_DIR}/screenshots/make-yours-wine.png)
  # Wine in an English locale shows the texts as Western (1252), as the test's text is.
  set_tests_properties(make_yours_under_wine PROPERTIES RUN_SERIAL TRUE FIXTURES_REQUIRED make_yours_program
                       ENVIRONMENT "LANG=C.UTF-8;LC_ALL=C.UTF-8")
endif()
