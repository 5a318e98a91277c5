# The player as a library for other programs. `cmake --install` puts one
# static archive of the layer libraries' objects (libbrantwell.a), the public
# header, a CMake package giving the one imported target Brantwell::player,
# and a pkg-config file (brantwell.pc); both carry the system libraries the
# archive needs, so that a program names only Brantwell. The tools go to bin.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(player_layers brantwell_song brantwell_mixer brantwell_sequencer brantwell_player)
if(WIN32)
  # The Windows calls are the system's own: only wave-out is not linked by default.
  set(BRANTWELL_PACKAGE_DEPENDENCIES "")
  set(BRANTWELL_LINK_LIBRARIES winmm)
  set(BRANTWELL_PKG_LIBS "-lwinmm")
else()
  # Our stand-ins for the Windows calls play through ALSA on threads of the
  # C++ runtime.
  list(PREPEND player_layers brantwell_system)
  set(BRANTWELL_PACKAGE_DEPENDENCIES "ALSA Threads")
  set(BRANTWELL_LINK_LIBRARIES "ALSA::ALSA;Threads::Threads;stdc++;m")
  set(BRANTWELL_PKG_LIBS "-lasound -pthread -lstdc++ -lm")
endif()

set(player_objects "")
foreach(layer IN LISTS player_layers)
  list(APPEND player_objects $<TARGET_OBJECTS:${layer}>)
endforeach()
add_library(brantwell STATIC ${player_objects})
set_target_properties(brantwell PROPERTIES LINKER_LANGUAGE CXX)

set(BRANTWELL_ARCHIVE "${CMAKE_INSTALL_LIBDIR}/${CMAKE_STATIC_LIBRARY_PREFIX}brantwell${CMAKE_STATIC_LIBRARY_SUFFIX}")
set(package_folder "${CMAKE_INSTALL_LIBDIR}/cmake/Brantwell")
set(package_build "${CMAKE_BINARY_DIR}/package")
configure_package_config_file(cmake/package/BrantwellConfig.cmake.in "${package_build}/BrantwellConfig.cmake"
  INSTALL_DESTINATION "${package_folder}"
  PATH_VARS BRANTWELL_ARCHIVE CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file("${package_build}/BrantwellConfigVersion.cmake" COMPATIBILITY SameMajorVersion)
# pkg-config finds the prefix from the file's own place, so that the install
# may be moved or made with --prefix.
file(RELATIVE_PATH BRANTWELL_PKG_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" BRANTWELL_PKG_PREFIX "${BRANTWELL_PKG_PREFIX}")
configure_file(cmake/package/brantwell.pc.in "${package_build}/brantwell.pc" @ONLY)

install(TARGETS brantwell ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}")
install(DIRECTORY include/brantwell DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(FILES "${package_build}/BrantwellConfig.cmake" "${package_build}/BrantwellConfigVersion.cmake"
  DESTINATION "${package_folder}")
install(FILES "${package_build}/brantwell.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
install(TARGETS brantwell-render brantwell-play brantwell-info RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

# The installed library as other programs use it: installed, moved, the
# examples built from it and heard playing (tests/library_test.sh). Run by
# the native build, for the Windows build too when BRANTWELL_WINDOWS_BUILD
# names it (see CrossChecks.cmake); real time through one sound server.
if(NOT WIN32 AND BRANTWELL_TESTS AND NOT BRANTWELL_SANITIZE AND NOT BRANTWELL_TSAN AND NOT BRANTWELL_FUZZ)
  set(library_test ${CMAKE_SOURCE_DIR}/tests/library_test.sh)
  set(library_test_tools $<TARGET_FILE:brantwell-render> $<TARGET_FILE:capture_compare> ${BRANTWELL_SONG})
  add_test(NAME library_install_and_examples COMMAND ${library_test} linux ${CMAKE_BINARY_DIR} ${library_test_tools})
  set(library_tests library_install_and_examples)
  if(BRANTWELL_WINDOWS_BUILD)
    add_test(NAME library_install_and_examples_windows
      COMMAND ${library_test} windows ${BRANTWELL_WINDOWS_BUILD} ${library_test_tools})
    list(APPEND library_tests library_install_and_examples_windows)
  endif()
  set_tests_properties(${library_tests} PROPERTIES RUN_SERIAL TRUE)
endif()
