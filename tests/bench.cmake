# The benchmark program's reporting (built only with SUITE_BENCH).
if(TARGET suite-bench)
  suite_test(bench_test SOURCES test_bench.cpp LABELS bench)
  add_dependencies(bench_test suite-bench quad-vectorised-loop)
endif()
