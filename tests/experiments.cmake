# The twins of the programs print what their programs print.
suite_test(experiments_test SOURCES test_experiments.cpp LIBS tally_report suite_team LABELS programs)
get_property(suite_experiments GLOBAL PROPERTY SUITE_EXPERIMENTS)
add_dependencies(experiments_test ${suite_experiments} tally-private-seed tally-shared-seed tally-atomic)
