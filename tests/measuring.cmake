# What the runner measures besides the median: spread and intervals, the
# order of runs, resource use, the machine's state, where threads ran, and
# the pairs of programs that differ by one change.
if(TARGET runner_analyze)
  # The twins CMake builds, one name a line, for the test that holds the
  # pairs against them.
  get_property(built_experiments GLOBAL PROPERTY SUITE_EXPERIMENTS)
  list(JOIN built_experiments "\n" experiment_lines)
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/built_experiments.txt CONTENT "${experiment_lines}\n")

  suite_test(measuring_test SOURCES test_spread.cpp test_cost.cpp test_environment.cpp LIBS runner_analyze)
  add_dependencies(measuring_test tally-shared-seed)
  # Against the built programs of this build and, when it is there, the
  # clang build's.
  suite_test(measuring_programs_test SOURCES test_affinity.cpp test_pairs.cpp LIBS runner_analyze LABELS programs)
  target_compile_definitions(measuring_programs_test PRIVATE
    SUITE_BUILT_EXPERIMENTS="${CMAKE_CURRENT_BINARY_DIR}/built_experiments.txt")
  add_dependencies(measuring_programs_test draw-ten ${built_experiments})
endif()

# The evidence beside a finding and its wording rules, on stand-in figures;
# the time model as a pure function of the costs and the catalogue, and the
# probe program that measures the costs.
if(TARGET runner_analyze)
  suite_test(evidence_test SOURCES test_evidence.cpp LIBS runner_analyze)
  suite_test(time_model_test SOURCES test_time_model.cpp LIBS runner_analyze)
  suite_test(costs_test SOURCES test_costs.cpp LIBS runner_analyze LABELS programs)
  add_dependencies(costs_test suite-costs suite-start)
endif()
