suite_test(quad_kernels_test SOURCES test_quad_kernels.cpp LIBS quad_kernels suite_team OpenMP::OpenMP_CXX)
suite_test(quad_programs_test SOURCES test_quad_programs.cpp LIBS OpenMP::OpenMP_CXX LABELS programs)
