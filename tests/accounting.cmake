# The rows of suite-bench that time the runner's accounting against a plain
# launch (built only with SUITE_BENCH and the runner).
if(TARGET suite-bench AND TARGET suite-runner)
  suite_test(bench_accounting_test SOURCES test_bench_accounting.cpp LABELS bench)
  add_dependencies(bench_accounting_test suite-bench)
endif()
