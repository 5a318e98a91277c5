# The tools' manual pages (man brantwell-play): made at build time from each
# tool's own --help and its page kept beside it in tools/cli/manuals, with
# the exit codes of tools/cli/exit_codes.h (tools/scripts/make-manual), and
# installed with the tools. Only where the tools run on the building machine.
if(CMAKE_CROSSCOMPILING OR WIN32)
  return()
endif()
include(GNUInstallDirs)
set(BRANTWELL_MANUALS "")
foreach(tool brantwell-play brantwell-render brantwell-info)
  set(page "${CMAKE_BINARY_DIR}/man/${tool}.1")
  set(source "${CMAKE_SOURCE_DIR}/tools/cli/manuals/${tool}.1.in")
  add_custom_command(OUTPUT "${page}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/man"
    COMMAND ${CMAKE_SOURCE_DIR}/tools/scripts/make-manual $<TARGET_FILE:${tool}> "${source}"
            "${CMAKE_SOURCE_DIR}/tools/cli/exit_codes.h" "${PROJECT_VERSION}" "${page}"
    DEPENDS ${tool} "${source}" "${CMAKE_SOURCE_DIR}/tools/cli/exit_codes.h"
            "${CMAKE_SOURCE_DIR}/tools/scripts/make-manual"
    COMMENT "Writing the manual page ${tool}.1"
    VERBATIM)
  list(APPEND BRANTWELL_MANUALS "${page}")
endforeach()
add_custom_target(manuals ALL DEPENDS ${BRANTWELL_MANUALS})
install(FILES ${BRANTWELL_MANUALS} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT Tools)

# Each page against its tool: every option its --help names, and for
# brantwell-play every key its help names, in the page as man shows it,
# with no complaint from groff.
if(BRANTWELL_TESTS AND NOT BRANTWELL_SANITIZE AND NOT BRANTWELL_TSAN AND NOT BRANTWELL_FUZZ)
  add_test(NAME manual_pages COMMAND ${CMAKE_SOURCE_DIR}/tests/manual_pages_test.sh
    $<TARGET_FILE:brantwell-play> $<TARGET_FILE:brantwell-render> $<TARGET_FILE:brantwell-info>
    "${CMAKE_BINARY_DIR}/man")
endif()
