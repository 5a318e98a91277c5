# brantwell_add_resources(target script.rc [DEPENDS file...]): gives target
# the resources of a Windows resource script. Both builds compile the script
# with the resource compiler: the Windows build links the result, the Linux
# build compiles it to a .res file and embeds that whole, so that
# FindResourceA finds the same bytes on both (platform/system/resources.cpp).
# Files named in the script are found beside it and in its include folders.
find_program(BRANTWELL_WINDRES NAMES i686-w64-mingw32-windres x86_64-w64-mingw32-windres windres REQUIRED)
if(NOT WIN32)
  # On Linux windres preprocesses the script with the host's C compiler,
  # told it compiles for Windows, over mingw-w64's headers: the build needs
  # windres and those headers, not the Windows compiler.
  find_program(BRANTWELL_RC_PREPROCESSOR NAMES gcc REQUIRED)
  find_path(BRANTWELL_WINDOWS_HEADERS windows.h REQUIRED NO_DEFAULT_PATH
    PATHS /usr/share/mingw-w64/include /usr/i686-w64-mingw32/include)
  set(BRANTWELL_RC_PREPROCESSING "--preprocessor=${BRANTWELL_RC_PREPROCESSOR}"
    --preprocessor-arg=-E --preprocessor-arg=-xc --preprocessor-arg=-DRC_INVOKED --preprocessor-arg=-D_WIN32)
endif()

function(brantwell_add_resources target script)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "DEPENDS;INCLUDE")
  get_filename_component(script "${script}" ABSOLUTE)
  get_filename_component(folder "${script}" DIRECTORY)
  set(includes "${folder}" ${arg_INCLUDE})
  if(WIN32)
    target_sources(${target} PRIVATE "${script}")
    set_property(SOURCE "${script}" APPEND PROPERTY INCLUDE_DIRECTORIES ${includes})
    set_property(SOURCE "${script}" APPEND PROPERTY OBJECT_DEPENDS ${arg_DEPENDS})
    return()
  endif()
  set(flags ${BRANTWELL_RC_PREPROCESSING})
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
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp")
  file(CONFIGURE OUTPUT "${generated}" CONTENT "// Generated from ${script}; do not edit.
#include \"platform/system/embedded_resources.h\"
asm(\".section .rodata\\n.balign 16\\nbrantwellResourceBytes:\\n.incbin \\\"${compiled}\\\"\\n\"
    \"brantwellResourceBytesEnd:\\n.byte 0\\n.previous\\n\");
extern \"C\" const unsigned char brantwellResourceBytes[], brantwellResourceBytesEnd[];
extern \"C\" const EmbeddedImage brantwellResourceImage = {brantwellResourceBytes, brantwellResourceBytesEnd};
" @ONLY)
  target_sources(${target} PRIVATE "${generated}")
  set_property(SOURCE "${generated}" APPEND PROPERTY OBJECT_DEPENDS "${compiled}")
endfunction()
