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
endif()
