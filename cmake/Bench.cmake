# render_bench: rendering speed of our player beside libxmp on the same
# modules, measured natively only (a sanitized build would time the checks).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT BRANTWELL_SANITIZE)
  find_package(PkgConfig ${BRANTWELL_BENCH_NEEDS})
  if(PkgConfig_FOUND)
    pkg_check_modules(XMP ${BRANTWELL_BENCH_NEEDS} IMPORTED_TARGET libxmp)
  endif()
  if(XMP_FOUND)
    add_executable(render_bench bench/render_bench.cpp tools/makers/xm_writer.cpp)
    target_link_libraries(render_bench PRIVATE brantwell_top brantwell_system_testing PkgConfig::XMP)
    # Searched for .xm files when the command line names no module.
    target_compile_definitions(render_bench PRIVATE
      BENCH_MODULE_ROOT="${BRANTWELL_REAL_MODULES}")
  endif()
  # engine_bench: the engine interface's speed beside RenderBlock, its seek
  # and its memory beside MusicStart's. malloc and free are wrapped so that
  # it counts the bytes the player asks for.
  add_executable(engine_bench bench/engine_bench.cpp tools/makers/xm_writer.cpp)
  target_link_libraries(engine_bench PRIVATE brantwell_top brantwell_system_testing)
  target_link_options(engine_bench PRIVATE -Wl,--wrap=malloc -Wl,--wrap=free)
  target_compile_definitions(engine_bench PRIVATE BENCH_MODULE_ROOT="${BRANTWELL_REAL_MODULES}")
  # The web build's benchmark (bench/web_bench.py) and tests: the native
  # engine's speed in 128-frame calls, and the 32-channel song as a file.
  add_executable(render_speed bench/render_speed.cpp)
  target_link_libraries(render_speed PRIVATE brantwell_top)
  add_executable(write_bench_module bench/write_bench_module.cpp tools/makers/xm_writer.cpp)
  target_link_libraries(write_bench_module PRIVATE brantwell_flags)
  target_include_directories(write_bench_module PRIVATE ${CMAKE_SOURCE_DIR})
  # compare_rates: row timing and pitch at 48,000 and 22,050 Hz beside
  # libopenmpt, built when libopenmpt is there (bench/compare_rates.sh runs it).
  if(PkgConfig_FOUND)
    pkg_check_modules(OPENMPT QUIET IMPORTED_TARGET libopenmpt)
  endif()
  if(OPENMPT_FOUND)
    add_executable(compare_rates bench/compare_rates.cpp tools/makers/xm_writer.cpp)
    target_link_libraries(compare_rates PRIVATE brantwell_top PkgConfig::OPENMPT)
    target_compile_definitions(compare_rates PRIVATE BENCH_MODULE_ROOT="${BRANTWELL_REAL_MODULES}")
  endif()
endif()
