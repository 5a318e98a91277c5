# brantwell_add_resources(target script.rc): gives target the resources of a
# Windows resource script. The Windows build compiles the script; the Linux
# build embeds each listed file and a table of them for FindResourceA.
# Lines of the form  NUMBER-OR-NAME TYPE "file"  with TYPE RCDATA or BITMAP
# are embedded; a relative file is taken from the script's folder.

function(brantwell_add_resources target script)
  get_filename_component(script "${script}" ABSOLUTE)
  get_filename_component(folder "${script}" DIRECTORY)
  if(WIN32)
    target_sources(${target} PRIVATE "${script}")
    set_property(SOURCE "${script}" APPEND PROPERTY INCLUDE_DIRECTORIES "${folder}")
    return()
  endif()
  set(type_RCDATA 10)
  set(type_BITMAP 2)
  file(STRINGS "${script}" lines)
  set(blobs "")
  set(entries "")
  set(files "")
  set(count 0)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[ \t]*([0-9]+|[A-Za-z_][A-Za-z0-9_]*)[ \t]+(RCDATA|BITMAP)[ \t]+\"([^\"]+)\"")
      continue()
    endif()
    set(id "${CMAKE_MATCH_1}")
    set(type "${type_${CMAKE_MATCH_2}}")
    set(file "${CMAKE_MATCH_3}")
    if(NOT IS_ABSOLUTE "${file}")
      set(file "${folder}/${file}")
    endif()
    set(symbol "brantwell_${target}_res${count}")
    string(APPEND blobs "asm(\".section .rodata\\n.balign 16\\n.global ${symbol}\\n.hidden ${symbol}\\n${symbol}:\\n.incbin \\\"${file}\\\"\\n.global ${symbol}_end\\n.hidden ${symbol}_end\\n${symbol}_end:\\n.byte 0\\n.previous\\n\");\n")
    string(APPEND blobs "extern \"C\" const unsigned char ${symbol}[], ${symbol}_end[];\n")
    if(id MATCHES "^[0-9]+$")
      string(APPEND entries "  {${type}, ${id}, nullptr, ${symbol}, ${symbol}_end},\n")
    else()
      string(TOUPPER "${id}" name)
      string(APPEND entries "  {${type}, 0, \"${name}\", ${symbol}, ${symbol}_end},\n")
    endif()
    list(APPEND files "${file}")
    math(EXPR count "${count} + 1")
  endforeach()
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp")
  file(CONFIGURE OUTPUT "${generated}" CONTENT "// Generated from ${script}; do not edit.
#include \"platform/linux/embedded_resources.h\"
@blobs@
extern \"C\" const EmbeddedResource brantwellResources[] = {
@entries@  {0, 0, nullptr, nullptr, nullptr},
};
extern \"C\" const int brantwellResourceCount = ${count};
" @ONLY)
  target_sources(${target} PRIVATE "${generated}")
  set_property(SOURCE "${generated}" APPEND PROPERTY OBJECT_DEPENDS ${files} "${script}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${script}")
endfunction()
