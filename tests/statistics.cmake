# The rank test, the effect band, the geometric mean of ratios, the stop
# rule of --precision, --min-time and --max-runs, and the names offered for
# a slip: pure functions, tested against computations of
# their own.
if(TARGET runner_analyze AND TARGET runner_cli)
  suite_test(judging_extras_test SOURCES test_rank_test.cpp test_suggest.cpp test_run_limits.cpp LIBS runner_analyze runner_cli)
endif()
