suite_test(sample_kernels_test SOURCES test_sample_kernels.cpp LIBS sample_kernels OpenMP::OpenMP_CXX)
suite_test(sample_programs_test SOURCES test_sample_programs.cpp LABELS programs)
