# The WebAssembly build's checks, run by the native build's ctest:
# BRANTWELL_WEB_BUILD names the web build's folder (`make web`); without it
# none is registered. Its bytes equal brantwell-render's, in Node.js on every
# module (the benchmarks' 32-channel song, the edge-case corpus and the
# installed modules) and in headless Chromium on a few, through the page's
# own audio worklet.
set(BRANTWELL_WEB_BUILD "" CACHE PATH "The WebAssembly build to check (empty: none)")
if(WIN32 OR BRANTWELL_SANITIZE OR BRANTWELL_TSAN OR BRANTWELL_FUZZ OR NOT BRANTWELL_TESTS OR NOT BRANTWELL_WEB_BUILD)
  return()
endif()

find_program(BRANTWELL_NODE node REQUIRED)
# Debian's Python, which has Debian's Selenium.
find_program(BRANTWELL_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

set(bench_module ${CMAKE_BINARY_DIR}/web/bench_32_channels.xm)
add_custom_command(OUTPUT ${bench_module}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/web
  COMMAND write_bench_module ${bench_module}
  DEPENDS write_bench_module)
add_custom_target(web_bench_module ALL DEPENDS ${bench_module})

file(GLOB_RECURSE web_real_modules "${BRANTWELL_REAL_MODULES}/*.xm" "${BRANTWELL_REAL_MODULES}/*.XM")
list(SORT web_real_modules)
set(web_corpus "")
if(IS_DIRECTORY "${BRANTWELL_CORPUS}")
  file(GLOB web_corpus "${BRANTWELL_CORPUS}/*.xm")
  list(SORT web_corpus)
endif()
set(own_song ${BRANTWELL_GENERATED}/brantwell.xm)
set(render $<TARGET_FILE:brantwell-render>)
set(rate48 "")
foreach(module IN LISTS bench_module own_song web_real_modules)
  list(APPEND rate48 --rate48 ${module})
endforeach()

add_test(NAME web_wasm_bytes_equal_native
  COMMAND ${BRANTWELL_NODE} ${CMAKE_SOURCE_DIR}/tests/web/wasm_bytes_test.js
          --wasm ${BRANTWELL_WEB_BUILD}/brantwell.wasm --render ${render} ${rate48} --cut ${own_song}
          ${bench_module} ${own_song} ${web_corpus} ${web_real_modules})

# The player's computations over their whole ranges (periods, rates,
# volumes, waveforms, a mix), the same integers and floats as natively.
add_test(NAME web_numeric_digests_equal_native
  COMMAND ${BRANTWELL_NODE} ${CMAKE_SOURCE_DIR}/tests/web/numeric_digest_test.js
          ${BRANTWELL_WEB_BUILD}/numeric_digest.wasm $<TARGET_FILE:numeric_digest>)

# In the browser: the 32-channel song, the program's own, a few of the
# corpus (loops, delays, envelopes, vibratos) and one installed module.
set(page_modules ${bench_module} ${own_song})
foreach(name PatLoop-Various.xm PatternDelaysRetrig.xm EnvLoops.xm VibratoWaveforms.xm NoteOffFade.xm)
  if(EXISTS "${BRANTWELL_CORPUS}/${name}")
    list(APPEND page_modules "${BRANTWELL_CORPUS}/${name}")
  endif()
endforeach()
list(LENGTH web_real_modules real_count)
if(real_count GREATER 0)
  list(GET web_real_modules 0 first_real)
  list(APPEND page_modules ${first_real})
endif()
add_test(NAME web_page_in_chromium
  COMMAND ${BRANTWELL_SYSTEM_PYTHON} ${CMAKE_SOURCE_DIR}/tests/web/page_test.py
          --page ${BRANTWELL_WEB_BUILD}/page --render ${render} --info $<TARGET_FILE:brantwell-info>
          ${page_modules})
# One browser at a time: each is a few processes of its own.
set_tests_properties(web_page_in_chromium PROPERTIES RESOURCE_LOCK chromium)

# The program as one page, from the checked song and banner the native build
# makes for the program (the inputs make-program hands it).
add_test(NAME web_program_page_in_chromium
  COMMAND ${BRANTWELL_SYSTEM_PYTHON} ${CMAKE_SOURCE_DIR}/tests/web/program_page_test.py
          --maker ${CMAKE_SOURCE_DIR}/tools/scripts/make-web-program --page ${BRANTWELL_WEB_BUILD}/page
          --render ${render} --song ${BRANTWELL_PROGRAM_RESOURCES}/brantwell.xm
          --banner ${BRANTWELL_PROGRAM_RESOURCES}/banner.bmp)
set_tests_properties(web_program_page_in_chromium PROPERTIES RESOURCE_LOCK chromium)

# make program WEB=1 as a user runs it, in make_yours's builds once the
# tests of its programs are done: NAME.html beside the programs, checked as
# above.
if(TEST make_yours)
  add_test(NAME web_make_yours_page
    COMMAND ${CMAKE_SOURCE_DIR}/tests/web/make_yours_page_test.sh ${BRANTWELL_WEB_BUILD} ${CMAKE_BINARY_DIR}/make-yours
            ${render})
  set(after "")
  foreach(test make_yours_native make_yours_cyrillic_native make_yours_under_wine)
    if(TEST ${test})
      list(APPEND after ${test})
    endif()
  endforeach()
  set_tests_properties(web_make_yours_page PROPERTIES RUN_SERIAL TRUE FIXTURES_REQUIRED make_yours_program
                       DEPENDS "${after}")
endif()
