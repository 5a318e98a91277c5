# The WebAssembly build (cmake/emscripten-wasm32.cmake): the engine as
# brantwell.wasm, with no runtime of Emscripten's around it; the page's own
# script (web/engine.js) instantiates it, in a page, an AudioWorklet or
# Node.js alike. The mixer takes its SSE2 path over WebAssembly's 128-bit
# vectors, the same bits as the scalar path and faster.
target_compile_options(brantwell_flags INTERFACE -msimd128 -msse2)
foreach(target brantwell_song brantwell_mixer brantwell_sequencer brantwell_player)
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
endforeach()
target_compile_options(brantwell_song PRIVATE -Os)
target_compile_options(brantwell_sequencer PRIVATE -Os)

set(BRANTWELL_WEB_EXPORTS MusicOpen MusicClose MusicRender MusicRenderFloat MusicEnded MusicSetRepeat
  MusicGetPosition MusicGetFacts MusicSeekFrame MusicSeekSeconds MusicSeekOrder MusicMuteChannels MusicSetGain
  MusicSetStereo BrantwellWebLayout BrantwellWebChoosePath malloc free)
list(TRANSFORM BRANTWELL_WEB_EXPORTS PREPEND _)
list(JOIN BRANTWELL_WEB_EXPORTS "," BRANTWELL_WEB_EXPORTS)

add_executable(brantwell_wasm web/engine_layout.cpp)
set_target_properties(brantwell_wasm PROPERTIES OUTPUT_NAME brantwell SUFFIX .wasm)
target_link_libraries(brantwell_wasm PRIVATE brantwell_top)
target_compile_options(brantwell_wasm PRIVATE -fno-exceptions -fno-rtti)
# A reactor: no main, its constructors run by _initialize; 64-bit values
# (frames) cross to the script as BigInts; the heap grows for large songs.
target_link_options(brantwell_wasm PRIVATE -O3 --no-entry -sSTANDALONE_WASM -sWASM_BIGINT -sALLOW_MEMORY_GROWTH
  "-sEXPORTED_FUNCTIONS=${BRANTWELL_WEB_EXPORTS}")

# The page (web/): its files and the .wasm in one folder, build/web/page,
# for any static server.
set(BRANTWELL_PAGE_FILES index.html style.css engine.js player.js worklet.js page.js)
set(page_outputs "")
foreach(file IN LISTS BRANTWELL_PAGE_FILES)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/page/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/${file} ${CMAKE_BINARY_DIR}/page/${file}
    DEPENDS ${CMAKE_SOURCE_DIR}/web/${file})
  list(APPEND page_outputs ${CMAKE_BINARY_DIR}/page/${file})
endforeach()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/page/brantwell.wasm
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:brantwell_wasm> ${CMAKE_BINARY_DIR}/page/brantwell.wasm
  DEPENDS brantwell_wasm)
add_custom_target(web_page ALL DEPENDS ${page_outputs} ${CMAKE_BINARY_DIR}/page/brantwell.wasm)

# The digests of the player's computations (tests/numeric_digest.cpp), a
# WASI program for Node.js: the native build's tests compare its lines
# with the native program's.
add_executable(numeric_digest_wasm tests/numeric_digest.cpp)
set_target_properties(numeric_digest_wasm PROPERTIES OUTPUT_NAME numeric_digest SUFFIX .wasm)
target_link_libraries(numeric_digest_wasm PRIVATE brantwell_top)
target_link_options(numeric_digest_wasm PRIVATE -O3 -sSTANDALONE_WASM -sALLOW_MEMORY_GROWTH)
