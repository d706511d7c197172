# The benchmark program's reporting (built only with SUITE_BENCH).
if(TARGET suite-bench)
  # Its reports are read with nlohmann-json, as the runner writes its own.
  if(NOT TARGET nlohmann_json::nlohmann_json)
    find_package(nlohmann_json 3 QUIET)
    if(NOT nlohmann_json_FOUND)
      message(FATAL_ERROR " the bench's tests need nlohmann-json: apt-get install nlohmann-json3-dev (or configure with -DSUITE_TESTS=OFF)")
    endif()
  endif()
  suite_test(bench_test SOURCES test_bench.cpp LIBS nlohmann_json::nlohmann_json LABELS bench)
  add_dependencies(bench_test suite-bench quad-vectorised-loop)
endif()
