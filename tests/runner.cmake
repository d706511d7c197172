# The runner's pieces: expectations, verdicts, records, files, launching.
suite_test(runner_test SOURCES test_runner.cpp LIBS suite_expectations suite_runner_core)
# The runner started as a user would, on real and on stand-in programs.
suite_test(runner_programs_test SOURCES test_runner_programs.cpp LIBS suite_runner_core LABELS programs)
