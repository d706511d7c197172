# The schedule table: the entry a CPU takes, the default's safety, the
# headers' names for it.
suite_test(kernel_schedule_test SOURCES test_kernel_schedule.cpp LIBS simd_path cpu_info)
# The schedule named by suite-bench, its root-window rows, and suite-tune.
if(TARGET suite-tune)
  suite_test(tune_test SOURCES test_tune.cpp LIBS simd_path nlohmann_json::nlohmann_json LABELS bench)
  add_dependencies(tune_test suite-bench suite-tune suite-runner draw-ten)
endif()
# Every entry's kernels within its window, in the built programs' code.
suite_test(root_window_test SOURCES test_root_window.cpp LIBS simd_path)
add_dependencies(root_window_test quad-blocks sample-lcg)
