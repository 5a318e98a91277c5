# brantwell_add_resources(target script.rc [INCLUDE folder...] [DEPENDS file...]):
# gives target the resources of a Windows resource script, so that
# MusicStart(name, 0, MUSIC_FROM_RESOURCE) finds its RCDATA resources. On
# Windows the script is one of the target's sources (enable the RC
# language). On Linux the resource compiler (mingw-w64's windres) compiles
# it to a .res file, which is embedded whole, so that the player's
# FindResourceA finds the same bytes as on Windows. Files the script names
# are found beside it and in the INCLUDE folders. Brantwell's own build and
# its installed package use this same file.
function(brantwell_add_resources target script)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "DEPENDS;INCLUDE")
  get_filename_component(script "${script}" ABSOLUTE)
  get_filename_component(folder "${script}" DIRECTORY)
  set(includes "${folder}" ${arg_INCLUDE})
  if(WIN32)
    if(NOT CMAKE_RC_COMPILER_LOADED)
      message(FATAL_ERROR "brantwell_add_resources: enable the RC language, e.g. project(... C RC)")
    endif()
    target_sources(${target} PRIVATE "${script}")
    set_property(SOURCE "${script}" APPEND PROPERTY INCLUDE_DIRECTORIES ${includes})
    set_property(SOURCE "${script}" APPEND PROPERTY OBJECT_DEPENDS ${arg_DEPENDS})
    return()
  endif()
  # windres preprocesses the script with the host's C compiler, told it
  # compiles for Windows, over mingw-w64's headers: no Windows compiler is
  # needed.
  find_program(BRANTWELL_WINDRES NAMES i686-w64-mingw32-windres x86_64-w64-mingw32-windres windres REQUIRED)
  find_program(BRANTWELL_RC_PREPROCESSOR NAMES gcc cc REQUIRED)
  find_path(BRANTWELL_WINDOWS_HEADERS windows.h REQUIRED NO_DEFAULT_PATH
    PATHS /usr/share/mingw-w64/include /usr/i686-w64-mingw32/include /usr/x86_64-w64-mingw32/include)
  set(flags "--preprocessor=${BRANTWELL_RC_PREPROCESSOR}" --preprocessor-arg=-E --preprocessor-arg=-xc
    --preprocessor-arg=-DRC_INVOKED --preprocessor-arg=-D_WIN32)
  foreach(include IN LISTS includes ITEMS "${BRANTWELL_WINDOWS_HEADERS}")
    list(APPEND flags "--include-dir=${include}")
  endforeach()
  set(compiled "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.res")
  add_custom_command(OUTPUT "${compiled}"
    COMMAND ${BRANTWELL_WINDRES} ${flags} -O res -o "${compiled}" "${script}"
    DEPENDS "${script}" ${arg_DEPENDS}
    IMPLICIT_DEPENDS C "${script}"
    COMMENT "Compiling the resources of ${target}"
    VERBATIM)
  # The image, where the player looks for it: brantwellResourceImage, the
  # first and one past the last byte of the .res file. C and C++ alike.
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  set(extension c)
  if("CXX" IN_LIST languages)
    set(extension cpp)
  endif()
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.${extension}")
  file(CONFIGURE OUTPUT "${generated}" CONTENT "/* Generated from ${script}; do not edit. */
#ifdef __cplusplus
extern \"C\" {
#endif
__asm__(\".section .rodata\\n.balign 16\\nbrantwellResourceBytes:\\n.incbin \\\"${compiled}\\\"\\n\"
        \"brantwellResourceBytesEnd:\\n.byte 0\\n.previous\\n\");
struct BrantwellResourceImage {
  const unsigned char* begin;
  const unsigned char* end;
};
extern const unsigned char brantwellResourceBytes[], brantwellResourceBytesEnd[];
extern const struct BrantwellResourceImage brantwellResourceImage;
const struct BrantwellResourceImage brantwellResourceImage = {brantwellResourceBytes, brantwellResourceBytesEnd};
#ifdef __cplusplus
}
#endif
" @ONLY)
  target_sources(${target} PRIVATE "${generated}")
  set_property(SOURCE "${generated}" APPEND PROPERTY OBJECT_DEPENDS "${compiled}")
endfunction()
