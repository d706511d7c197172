# suite-runner compare: two sweep files read back through the column list (the sweeps of
# today and of the runner before it recorded its command, in sweeps/),
# compared cell by cell, and the command's statuses and one-line refusals.
if(TARGET suite-runner)
  suite_test(compare_test SOURCES test_compare.cpp LIBS runner_report runner_cli nlohmann_json::nlohmann_json)
  target_compile_definitions(compare_test PRIVATE SUITE_SWEEP_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/sweeps")
  add_dependencies(compare_test suite-runner)
endif()
