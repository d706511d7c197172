# The description of the build beside its programs (bin/suite-build.txt).
suite_test(build_info_test SOURCES test_build_info.cpp LIBS OpenMP::OpenMP_CXX)
add_dependencies(build_info_test draw-ten)

# No fused multiply-add in the quadratures' own arithmetic, whatever the
# compiler's default contraction: only inside the iterated square root.
add_test(NAME BuildDescription.QuadraturesFuseOnlyInsideTheIteratedRoot
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/no_fused_multiply_add.sh $<TARGET_FILE:sample-serial>
                 $<TARGET_FILE:quad-blocks> $<TARGET_FILE:quad-chunked> $<TARGET_FILE:quad-blocks-fast>
                 $<TARGET_FILE:quad-lanes>)
