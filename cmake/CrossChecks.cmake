# Checks that need the native build beside the Windows one, run by the native
# build's ctest: the same numbers and the same renders on both builds, a render
# under valgrind equal to the native one, and both builds heard through a real
# sound stack exactly as rendered. BRANTWELL_WINDOWS_BUILD names the Windows
# build's folder; without it only the native checks are registered.
set(BRANTWELL_WINDOWS_BUILD "" CACHE PATH "The Windows build to compare with (empty: none)")
set(BRANTWELL_CHECK_MODULE "${BRANTWELL_REAL_MODULES}/heroes/mod/menu.xm" CACHE FILEPATH
    "The module of the valgrind and real-device checks")
if(WIN32 OR BRANTWELL_SANITIZE OR BRANTWELL_TSAN OR BRANTWELL_FUZZ OR NOT BRANTWELL_TESTS)
  return()
endif()

file(GLOB_RECURSE cross_modules "${BRANTWELL_REAL_MODULES}/*.xm")
list(SORT cross_modules)
set(render $<TARGET_FILE:brantwell-render>)

if(EXISTS "${BRANTWELL_CHECK_MODULE}")
  find_program(VALGRIND valgrind)
  if(VALGRIND)
    add_test(NAME valgrind_render_equals_native
      COMMAND ${CMAKE_SOURCE_DIR}/tools/scripts/valgrind-render ${VALGRIND} ${render} ${BRANTWELL_CHECK_MODULE})
  endif()
endif()

if(EXISTS "${BRANTWELL_CHECK_MODULE}")
  # The native build heard exactly as rendered while every core is busy.
  add_test(NAME real_device_playback_under_load
    COMMAND ${CMAKE_SOURCE_DIR}/tests/real_device_test.sh $<TARGET_FILE:brantwell-play> ${render}
            ${BRANTWELL_CHECK_MODULE})
  set_tests_properties(real_device_playback_under_load PROPERTIES RUN_SERIAL TRUE ENVIRONMENT UNDER_LOAD=1)
  # The device's controls on MusicStart's song, heard through the same kind of server.
  add_test(NAME real_device_controls
    COMMAND ${CMAKE_SOURCE_DIR}/tests/real_device_controls_test.py $<TARGET_FILE:heard_probe> ${BRANTWELL_CHECK_MODULE})
  set_tests_properties(real_device_controls PROPERTIES RUN_SERIAL TRUE)
endif()

if(BRANTWELL_WINDOWS_BUILD)
  set(windows "${BRANTWELL_WINDOWS_BUILD}")
  add_test(NAME cross_build_digests
    COMMAND ${CMAKE_SOURCE_DIR}/tools/scripts/compare-digests $<TARGET_FILE:numeric_digest> ${windows}/tests/numeric_digest.exe)
  add_test(NAME cross_build_renders
    COMMAND ${CMAKE_SOURCE_DIR}/tools/scripts/compare-renders ${render} ${windows}/brantwell-render.exe
            ${BRANTWELL_GENERATED}/brantwell.xm ${cross_modules})
  # The Windows render's WAV on standard output, through a pipe, byte for byte.
  add_test(NAME cross_build_render_to_a_pipe
    COMMAND ${CMAKE_SOURCE_DIR}/tests/render_pipe_test.sh ${render} ${windows}/brantwell-render.exe
            ${BRANTWELL_GENERATED}/brantwell.xm)
  # The program under Wine on a virtual display, used, looked at and listened to.
  add_test(NAME program_under_wine
    COMMAND ${CMAKE_SOURCE_DIR}/tests/program/program_test.py --program ${windows}/Brantwell.exe
            --probe ${windows}/tests/window_probe.exe --wine-run ${CMAKE_SOURCE_DIR}/tools/scripts/wine-run
            --title Brantwell --box-text ${CMAKE_SOURCE_DIR}/resources/information.txt --banner ${BRANTWELL_GENERATED}/banner.bmp
            --song ${BRANTWELL_GENERATED}/brantwell.xm --render ${render} --compare $<TARGET_FILE:capture_compare>
            --banner-check $<TARGET_FILE:banner_on_screen>
            --screenshot ${CMAKE_BINARY_DIR}/screenshots/brantwell-wine.png)
  set_tests_properties(program_under_wine PROPERTIES RUN_SERIAL TRUE)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/screenshots)
  if(EXISTS "${BRANTWELL_CHECK_MODULE}")
    add_test(NAME real_device_playback
      COMMAND ${CMAKE_SOURCE_DIR}/tests/real_device_test.sh $<TARGET_FILE:brantwell-play> ${render}
              ${BRANTWELL_CHECK_MODULE} ${windows}/brantwell-play.exe)
    # Real time through one sound server: nothing else may play meanwhile.
    set_tests_properties(real_device_playback PROPERTIES RUN_SERIAL TRUE)
  endif()
endif()
