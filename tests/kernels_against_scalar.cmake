# The pi programs' kernels against plain scalar loops written in the test,
# every thread's partial for teams of 1, 3 and 7, and the lines the programs
# print for those teams.
suite_test(kernels_against_scalar_test SOURCES test_kernels_against_scalar.cpp
           LIBS quad_kernels sample_kernels OpenMP::OpenMP_CXX LABELS programs)
add_dependencies(kernels_against_scalar_test quad-blocks quad-chunked quad-blocks-fast quad-lanes sample-lcg)
