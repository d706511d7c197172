# What the runner measures besides the median: spread and intervals, the
# order of runs, resource use, the machine's state, where threads ran, and
# the pairs of programs that differ by one change.
if(TARGET suite_measuring)
  # The twins CMake builds, one name a line, for the test that holds the
  # pairs against them.
  get_property(built_experiments GLOBAL PROPERTY SUITE_EXPERIMENTS)
  list(JOIN built_experiments "\n" experiment_lines)
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/built_experiments.txt CONTENT "${experiment_lines}\n")

  suite_test(measuring_test SOURCES test_spread.cpp test_cost.cpp test_environment.cpp LIBS suite_measuring)
  add_dependencies(measuring_test tally-shared-seed)
  # Against the built programs of this build and, when it is there, the
  # clang build's.
  suite_test(measuring_programs_test SOURCES test_affinity.cpp test_pairs.cpp LIBS suite_measuring LABELS programs)
  target_compile_definitions(measuring_programs_test PRIVATE
    SUITE_BUILT_EXPERIMENTS="${CMAKE_CURRENT_BINARY_DIR}/built_experiments.txt")
  add_dependencies(measuring_programs_test draw-ten ${built_experiments})
endif()
