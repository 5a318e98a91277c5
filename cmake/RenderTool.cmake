# brantwell-render: renders a module with the engine into a WAV file.
add_executable(brantwell-render tools/cli/render_command.cpp tools/cli/wav_file.cpp)
target_link_libraries(brantwell-render PRIVATE brantwell_tool_base)

if(WIN32)
  # Like the program, the render tool may use only the system's own libraries.
  add_test(NAME render_imports
    COMMAND ${CMAKE_SOURCE_DIR}/tools/scripts/check-imports $<TARGET_FILE:brantwell-render>)
elseif(BRANTWELL_TESTS)
  # The render tool's command line, files and stopping point, run natively.
  find_package(GTest REQUIRED)
  add_executable(render_command_test tests/render_command_test.cpp)
  target_link_libraries(render_command_test PRIVATE brantwell_testkit GTest::gtest GTest::gtest_main)
  target_compile_definitions(render_command_test PRIVATE
    BRANTWELL_RENDER="$<TARGET_FILE:brantwell-render>")
  add_dependencies(render_command_test brantwell-render)
  add_test(NAME render_command_test COMMAND render_command_test)
endif()

file(GLOB_RECURSE installed_modules "${BRANTWELL_REAL_MODULES}/*.xm")
if(NOT WIN32 AND BRANTWELL_TESTS AND installed_modules)
  # Every installed module by others, once through with a trace.
  list(SORT installed_modules)
  add_test(NAME render_real_modules_once_through
    COMMAND ${CMAKE_SOURCE_DIR}/tests/render_once_through.sh $<TARGET_FILE:brantwell-render> ${installed_modules})
endif()
