# The program's own song: compose_song reads the text score, synthesises its
# instruments and writes the XM module into the build tree. A host tool: it
# is built and run by the native build only.
if(NOT WIN32)
  add_library(brantwell_score STATIC tools/makers/score_reader.cpp tools/makers/instrument_synth.cpp)
  target_link_libraries(brantwell_score PUBLIC brantwell_top)

  add_executable(compose_song tools/makers/compose_song.cpp tools/makers/xm_writer.cpp)
  target_link_libraries(compose_song PRIVATE brantwell_score)

  set(BRANTWELL_SCORE ${CMAKE_SOURCE_DIR}/resources/score.txt)
  set(BRANTWELL_SONG ${CMAKE_BINARY_DIR}/resources/brantwell.xm)
  add_custom_command(OUTPUT ${BRANTWELL_SONG}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/resources
    COMMAND compose_song ${BRANTWELL_SCORE} ${BRANTWELL_SONG}
    DEPENDS compose_song ${BRANTWELL_SCORE}
    COMMENT "Composing resources/brantwell.xm from the score"
    VERBATIM)
  add_custom_target(brantwell_composed_song ALL DEPENDS ${BRANTWELL_SONG})
endif()

if(NOT WIN32 AND BRANTWELL_TESTS)
  # The song as the player loads and plays it, and the score's faults.
  find_package(GTest REQUIRED)
  add_executable(song_test tests/song_test.cpp)
  target_link_libraries(song_test PRIVATE brantwell_score brantwell_testkit GTest::gtest GTest::gtest_main)
  target_compile_definitions(song_test PRIVATE BRANTWELL_SONG_FILE="${BRANTWELL_SONG}"
    BRANTWELL_SCORE_FILE="${BRANTWELL_SCORE}" BRANTWELL_COMPOSE_SONG="$<TARGET_FILE:compose_song>")
  add_dependencies(song_test brantwell_composed_song)
  add_test(NAME song_test COMMAND song_test)
endif()
