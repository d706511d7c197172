# The description of the build beside its programs (bin/suite-build.txt).
suite_test(build_info_test SOURCES test_build_info.cpp)
add_dependencies(build_info_test draw-ten)
