suite_test(generator_test SOURCES test_generator.cpp LIBS generator OpenMP::OpenMP_CXX)
suite_test(split_test SOURCES test_split.cpp LIBS suite_team OpenMP::OpenMP_CXX)
# The iterated square root against the instruction over every argument the
# programs meet, on all cores.
suite_test(iterated_sqrt_test SOURCES test_iterated_sqrt.cpp LIBS simd_path OpenMP::OpenMP_CXX)
suite_test(relaxed_fp_test SOURCES test_relaxed_fp.cpp $<TARGET_OBJECTS:relaxed_fp> LIBS relaxed_fp OpenMP::OpenMP_CXX)
# The kernel tests' report of the vector paths this CPU lacks.
suite_test(kernel_paths_test SOURCES test_kernel_paths.cpp LIBS simd_path)
