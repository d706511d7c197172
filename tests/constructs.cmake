# The rows of suite-bench that time the OpenMP constructs (built only with
# SUITE_BENCH).
if(TARGET suite-bench)
  suite_test(bench_constructs_test SOURCES test_bench_constructs.cpp LABELS bench)
  add_dependencies(bench_constructs_test suite-bench)
endif()
