# The rows of suite-bench that time the OpenMP constructs (built only with
# SUITE_BENCH).
if(TARGET suite-bench)
  suite_test(bench_constructs_test SOURCES test_bench_constructs.cpp LABELS bench)
  add_dependencies(bench_constructs_test suite-bench)
endif()

# The rows of the machine's costs the time model reads.
if(TARGET suite-bench)
  suite_test(bench_costs_test SOURCES test_bench_costs.cpp LIBS cost_names LABELS bench)
  add_dependencies(bench_costs_test suite-bench)
endif()
