suite_test(generator_test SOURCES test_generator.cpp LIBS generator OpenMP::OpenMP_CXX)
suite_test(split_test SOURCES test_split.cpp LIBS suite_team OpenMP::OpenMP_CXX)
suite_test(relaxed_fp_test SOURCES test_relaxed_fp.cpp $<TARGET_OBJECTS:relaxed_fp> LIBS relaxed_fp OpenMP::OpenMP_CXX)
