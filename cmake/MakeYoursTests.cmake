# The tests of a program of one's own: the makers on inputs of their own,
# and the one command run as a user runs it (tools/scripts/make-program),
# in builds of its own under make-yours/ that later runs reuse.
target_compile_definitions(brantwell_makers PUBLIC $<$<BOOL:${BRANTWELL_BOX_FONT}>:BRANTWELL_BOX_FONT="${BRANTWELL_BOX_FONT}">)
add_executable(makers_test tests/make_yours/makers_test.cpp)
target_link_libraries(makers_test PRIVATE brantwell_makers GTest::gtest GTest::gtest_main)
add_test(NAME makers_test COMMAND makers_test)

set(BRANTWELL_YOURS_SONG "${BRANTWELL_REAL_MODULES}/bomberclone/music/zb-tnt.xm" CACHE FILEPATH
    "The module by others a program of one's own is made from in the tests")
if(NOT BRANTWELL_SANITIZE AND NOT BRANTWELL_TSAN)
  add_test(NAME make_yours
    COMMAND ${CMAKE_SOURCE_DIR}/tests/make_yours/make_yours_test.sh ${BRANTWELL_YOURS_SONG}
            ${CMAKE_BINARY_DIR}/make-yours)
  set_tests_properties(make_yours PROPERTIES SKIP_RETURN_CODE 77 FIXTURES_SETUP make_yours_program)
endif()
