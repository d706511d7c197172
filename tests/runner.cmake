# The runner is left out of some configurations (SUITE_RUNNER=OFF, the
# ThreadSanitizer subset); its tests go with it.
if(TARGET suite-runner)
  # The runner's pieces: expectations, verdicts, records, files, launching.
  suite_test(runner_test SOURCES test_runner.cpp LIBS suite_expectations suite_runner_core)
  # The runner started as a user would, on real and on stand-in programs.
  suite_test(runner_programs_test SOURCES test_runner_programs.cpp LIBS suite_runner_core LABELS programs)
  add_dependencies(runner_programs_test suite-runner)
endif()
