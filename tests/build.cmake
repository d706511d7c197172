# The description of the build beside its programs (bin/suite-build.txt).
suite_test(build_info_test SOURCES test_build_info.cpp LIBS OpenMP::OpenMP_CXX)
add_dependencies(build_info_test draw-ten)

# No fused multiply-add in the quadratures' own arithmetic, whatever the
# compiler's default contraction: only as the exact tools that give the plain
# steps' doubles (the iterated square roots, the strict sums' lane
# increments), in the functions instantiated for them.
add_test(NAME BuildDescription.QuadraturesFuseOnlyInTheirExactTools
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/no_fused_multiply_add.sh $<TARGET_FILE:sample-serial>
                 $<TARGET_FILE:quad-blocks> $<TARGET_FILE:quad-chunked> $<TARGET_FILE:quad-blocks-fast>
                 $<TARGET_FILE:quad-lanes>)

# Nor in sample-lcg's: its fused operations are the iterated root's, and the
# vector kernels' points and lane increments, each giving the plain step's double.
add_test(NAME BuildDescription.SampleLcgFusesOnlyWhereProvenExact
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/no_fused_multiply_add.sh $<TARGET_FILE:sample-serial>
                 $<TARGET_FILE:sample-lcg>)
