# The program's banner bitmap and icon, drawn by draw_artwork from the song
# whose opening melody the banner shows. draw_artwork runs on the build
# machine, so it is built natively only.
set(BRANTWELL_ARTWORK_DIR ${CMAKE_BINARY_DIR}/resources)

if(NOT WIN32)
  add_library(brantwell_drawing STATIC tools/makers/picture.cpp tools/makers/pixel_font.cpp tools/makers/melody_phrase.cpp)
  target_link_libraries(brantwell_drawing PUBLIC brantwell_top)
  add_executable(draw_artwork tools/makers/draw_artwork.cpp tools/cli/wav_file.cpp)
  target_link_libraries(draw_artwork PRIVATE brantwell_drawing)

  # brantwell_draw_artwork(song folder): a command that draws folder/banner.bmp
  # and folder/brantwell.ico from song whenever either of them is older.
  function(brantwell_draw_artwork song folder)
    add_custom_command(
      OUTPUT ${folder}/banner.bmp ${folder}/brantwell.ico
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND draw_artwork ${song} ${folder}/banner.bmp ${folder}/brantwell.ico
      DEPENDS draw_artwork ${song}
      COMMENT "Drawing the banner and the icon from ${song}"
      VERBATIM)
  endfunction()

  # The program's own: drawn from the composed song (cmake/Song.cmake).
  brantwell_draw_artwork(${BRANTWELL_SONG} ${BRANTWELL_ARTWORK_DIR})
  add_custom_target(brantwell_artwork ALL
    DEPENDS ${BRANTWELL_ARTWORK_DIR}/banner.bmp ${BRANTWELL_ARTWORK_DIR}/brantwell.ico)
endif()
