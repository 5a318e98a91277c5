# A program of one's own: the song, banner, icon, information text and name
# the program is built with. Each input left empty is ours. The native build
# checks and converts them into ${BRANTWELL_PROGRAM_RESOURCES} with the
# makers of tools/makers; the Windows build takes them from the native build
# in BRANTWELL_HOST_BUILD, which must be configured with the same inputs.
# The target `program` writes the stripped program to BRANTWELL_PROGRAM_OUT:
# NAME.exe from the Windows build, NAME from the native one.
set(BRANTWELL_PROGRAM_SONG "" CACHE FILEPATH "The program's song, an XM module (empty: ours)")
set(BRANTWELL_PROGRAM_PICTURE "" CACHE FILEPATH "The banner's picture, a PNG, JPEG or BMP file (empty: ours)")
set(BRANTWELL_PROGRAM_ICON "" CACHE FILEPATH "The icon's picture, a PNG, JPEG or BMP file (empty: ours)")
set(BRANTWELL_PROGRAM_TEXT "" CACHE FILEPATH "The information box's text, UTF-8 (empty: ours)")
set(BRANTWELL_PROGRAM_NAME "Brantwell" CACHE STRING "The window's title, the boxes' caption and the file name")
set(BRANTWELL_PROGRAM_OUT "${CMAKE_BINARY_DIR}/dist" CACHE PATH "The folder the target program writes to")

set(BRANTWELL_PROGRAM_RESOURCES ${CMAKE_BINARY_DIR}/program)
set(BRANTWELL_PROGRAM_FILES
  ${BRANTWELL_PROGRAM_RESOURCES}/brantwell.xm ${BRANTWELL_PROGRAM_RESOURCES}/banner.bmp
  ${BRANTWELL_PROGRAM_RESOURCES}/brantwell.ico ${BRANTWELL_PROGRAM_RESOURCES}/program_text.h
  ${BRANTWELL_PROGRAM_RESOURCES}/program_charset.h)

foreach(input SONG PICTURE ICON TEXT)
  set(path "${BRANTWELL_PROGRAM_${input}}")
  if(path AND NOT EXISTS "${path}")
    string(TOLOWER ${input} role)
    message(FATAL_ERROR "${role}: ${path}: no such file")
  endif()
endforeach()

if(WIN32)
  brantwell_take_from_host_build(brantwell_program_inputs program "the program's song, banner, icon and text"
                                 ${BRANTWELL_PROGRAM_FILES})
  return()
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
add_library(brantwell_makers STATIC tools/makers/image_import.cpp tools/makers/text_encoding.cpp
  tools/makers/text_width.cpp tools/cli/wav_file.cpp)
target_link_libraries(brantwell_makers PUBLIC brantwell_drawing brantwell_tool_base brantwell_window_parts PkgConfig::STB)
foreach(maker check_song import_picture encode_text list_resources)
  add_executable(${maker} tools/makers/${maker}.cpp)
  target_link_libraries(${maker} PRIVATE brantwell_makers)
endforeach()

# The information box's font under Wine, whose box is the narrowest: the
# text's lines are measured in it. Without it their widths go unchecked.
find_file(BRANTWELL_BOX_FONT tahoma.ttf PATHS /usr/share/wine/fonts NO_DEFAULT_PATH)
set(box_font "${BRANTWELL_BOX_FONT}")
if(NOT box_font)
  set(box_font "")
endif()

set(folder ${BRANTWELL_PROGRAM_RESOURCES})
set(song "${BRANTWELL_PROGRAM_SONG}")
if(NOT song)
  set(song ${BRANTWELL_GENERATED}/brantwell.xm)
endif()
add_custom_command(OUTPUT ${folder}/brantwell.xm
  COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
  COMMAND check_song ${song} ${folder}/brantwell.xm
  DEPENDS check_song ${song}
  COMMENT "Checking the song ${song}"
  VERBATIM)

# brantwell_program_picture(KIND INPUT OURS FILE): FILE from INPUT, or ours.
function(brantwell_program_picture kind input ours file)
  if(input)
    set(make import_picture ${kind} ${input} ${file})
    set(needs import_picture ${input})
  else()
    set(make ${CMAKE_COMMAND} -E copy ${ours} ${file})
    set(needs ${ours})
  endif()
  add_custom_command(OUTPUT ${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${make}
    DEPENDS ${needs}
    COMMENT "Making the program's ${kind}"
    VERBATIM)
endfunction()
brantwell_program_picture(banner "${BRANTWELL_PROGRAM_PICTURE}" ${BRANTWELL_GENERATED}/banner.bmp ${folder}/banner.bmp)
brantwell_program_picture(icon "${BRANTWELL_PROGRAM_ICON}" ${BRANTWELL_GENERATED}/brantwell.ico ${folder}/brantwell.ico)

set(text "${BRANTWELL_PROGRAM_TEXT}")
if(NOT text)
  set(text ${CMAKE_SOURCE_DIR}/resources/information.txt)
endif()
add_custom_command(OUTPUT ${folder}/program_text.h ${folder}/program_charset.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
  COMMAND encode_text ${text} ${BRANTWELL_PROGRAM_NAME} ${folder}/program_text.h ${folder}/program_charset.h
          ${box_font}
  DEPENDS encode_text ${text}
  COMMENT "Encoding the information text ${text}"
  VERBATIM)
add_custom_target(brantwell_program_inputs ALL DEPENDS ${BRANTWELL_PROGRAM_FILES})
