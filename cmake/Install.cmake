# The player as a library for other programs. `cmake --install` puts the
# library (libbrantwell.a; with -DBUILD_SHARED_LIBS=ON on Linux
# libbrantwell.so instead), the public header, a CMake package giving the one
# imported target Brantwell::player, a pkg-config file (brantwell.pc), and
# brantwell_add_resources for a program's own resource script on Linux.
# Both carry the system libraries the library needs, so that a program names
# only Brantwell. The tools go to bin.
#
# The library defines as global only the names of the public header: the
# archive is one object, partially linked from the layers' objects, in which
# every other name is made local; the shared library exports those names
# alone. So a program may define a name of the player's inside (ReadModule,
# CreateThread, ...) and still link, and the player keeps using its own.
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

# On Linux the objects are position-independent, so that the archive links
# into a shared library too; calls inside the player still bind to its own
# functions (no interposition), so the code is as fast as before.
if(NOT WIN32)
  foreach(layer IN LISTS player_layers)
    set_target_properties(${layer} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_options(${layer} PRIVATE -fno-semantic-interposition)
  endforeach()
endif()

set(player_objects "")
foreach(layer IN LISTS player_layers)
  list(APPEND player_objects $<TARGET_OBJECTS:${layer}>)
endforeach()

# The public names: the functions the header declares.
file(STRINGS "${CMAKE_SOURCE_DIR}/include/brantwell/player.h" declarations
     REGEX "^[a-z][a-z0-9_]* +[A-Z][A-Za-z0-9]*\\(")
set(BRANTWELL_PUBLIC_NAMES "")
foreach(declaration IN LISTS declarations)
  string(REGEX REPLACE "^[a-z][a-z0-9_]* +([A-Z][A-Za-z0-9]*)\\(.*" "\\1" name "${declaration}")
  list(APPEND BRANTWELL_PUBLIC_NAMES ${name})
endforeach()

if(BUILD_SHARED_LIBS AND NOT WIN32)
  set(BRANTWELL_LIBRARY_KIND SHARED)
  set(exports "${CMAKE_BINARY_DIR}/package/brantwell.map")
  list(JOIN BRANTWELL_PUBLIC_NAMES "; " exported)
  file(WRITE "${exports}" "{\n  global: ${exported};\n  local: *;\n};\n")
  add_library(brantwell SHARED ${player_objects})
  set_target_properties(brantwell PROPERTIES LINKER_LANGUAGE CXX VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR} LINK_DEPENDS "${exports}")
  target_link_options(brantwell PRIVATE "-Wl,--version-script=${exports}" -Wl,--no-undefined)
  target_link_libraries(brantwell PRIVATE brantwell_flags ALSA::ALSA Threads::Threads)
  set(BRANTWELL_LIBRARY_FILE "${CMAKE_SHARED_LIBRARY_PREFIX}brantwell${CMAKE_SHARED_LIBRARY_SUFFIX}")
  set(brantwell_library $<TARGET_FILE:brantwell>)
  # A program links the shared library alone; it brings what it needs.
  set(BRANTWELL_PKG_PRIVATE_LIBS "${BRANTWELL_PKG_LIBS}")
  set(BRANTWELL_PKG_LIBS "")
  set(BRANTWELL_LINK_LIBRARIES "")
  set(BRANTWELL_PACKAGE_DEPENDENCIES "")
else()
  set(BRANTWELL_LIBRARY_KIND STATIC)
  set(BRANTWELL_PKG_PRIVATE_LIBS "")
  set(symbol_prefix "")
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(symbol_prefix "_")  # 32-bit Windows decorates C names
  endif()
  list(TRANSFORM BRANTWELL_PUBLIC_NAMES PREPEND "${symbol_prefix}" OUTPUT_VARIABLE kept)
  list(JOIN kept "," kept)
  set(is_pe OFF)
  set(partial_linker ${CMAKE_LINKER})
  if(WIN32)
    set(is_pe ON)
  else()
    # GNU ld, whatever the compiler links with: it merges the ELF groups.
    find_program(BRANTWELL_GNU_LD NAMES ld.bfd REQUIRED)
    set(partial_linker ${BRANTWELL_GNU_LD})
  endif()
  set(BRANTWELL_LIBRARY_FILE "${CMAKE_STATIC_LIBRARY_PREFIX}brantwell${CMAKE_STATIC_LIBRARY_SUFFIX}")
  set(brantwell_library "${CMAKE_BINARY_DIR}/${BRANTWELL_LIBRARY_FILE}")
  add_custom_command(OUTPUT "${brantwell_library}"
    COMMAND ${CMAKE_COMMAND} -DLINKER=${partial_linker} -DOBJCOPY=${CMAKE_OBJCOPY} -DOBJDUMP=${CMAKE_OBJDUMP}
            -DAR=${CMAKE_AR} -DWORK=${CMAKE_BINARY_DIR}/package -DARCHIVE=${brantwell_library} -DKEEP=${kept}
            -DPE=${is_pe} -P ${CMAKE_SOURCE_DIR}/cmake/PublicArchive.cmake -- ${player_objects}
    DEPENDS ${player_layers} ${player_objects} ${CMAKE_SOURCE_DIR}/cmake/PublicArchive.cmake
    COMMENT "Making ${BRANTWELL_LIBRARY_FILE} with the public names alone global"
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(brantwell ALL DEPENDS "${brantwell_library}")
endif()

set(BRANTWELL_ARCHIVE "${CMAKE_INSTALL_LIBDIR}/${BRANTWELL_LIBRARY_FILE}")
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

# The library alone: `cmake --install BUILD --component Library`.
if(BRANTWELL_LIBRARY_KIND STREQUAL "SHARED")
  install(TARGETS brantwell LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT Library)
else()
  install(FILES "${brantwell_library}" DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT Library)
endif()
install(DIRECTORY include/brantwell DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}" COMPONENT Library)
install(FILES "${package_build}/BrantwellConfig.cmake" "${package_build}/BrantwellConfigVersion.cmake"
  cmake/package/BrantwellResources.cmake DESTINATION "${package_folder}" COMPONENT Library)
install(FILES "${package_build}/brantwell.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig" COMPONENT Library)
install(TARGETS brantwell-render brantwell-play brantwell-info RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
  COMPONENT Tools)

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
