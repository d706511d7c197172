# Atomic adds and shared generator steps from teams larger than the machine;
# also part of the ThreadSanitizer build.
suite_test(hardening_shared_test SOURCES test_hardening_shared.cpp LIBS generator suite_team OpenMP::OpenMP_CXX)
if(SUITE_TSAN_SUBSET)
  return()
endif()

# Every program in hostile environments: odd and rejected team sizes, dynamic
# teams, arguments, failed writes, teams beyond the system's limits, more
# threads than cores.
#
# hostile_launch sets up what a test cannot give a child through the
# environment alone (a small stack limit, fewer cores, SIGPIPE ignored, an
# unprivileged user with a process limit) and then runs the program.
add_executable(hostile_launch hostile_launch.cpp)

# The programs it runs are the rows of the runner's catalogue (built here
# when the runner is not).
if(NOT TARGET suite_catalogue)
  add_library(suite_catalogue STATIC ${CMAKE_SOURCE_DIR}/runner/catalogue.cpp)
  target_include_directories(suite_catalogue PUBLIC ${CMAKE_SOURCE_DIR}/runner)
  target_link_libraries(suite_catalogue PUBLIC tally_report)
endif()
add_executable(hardening_test test_hardening.cpp)
target_link_libraries(hardening_test PRIVATE program_runner GTest::gtest_main suite_catalogue tally_report suite_team)
get_property(suite_programs GLOBAL PROPERTY SUITE_PROGRAMS)
add_dependencies(hardening_test hostile_launch ${suite_programs})

# The big teams take nearly every thread id of the machine for a moment, so
# they run alone.
gtest_discover_tests(hardening_test DISCOVERY_TIMEOUT 60 TEST_FILTER "-BigTeams.*"
                     PROPERTIES TIMEOUT 600 LABELS programs)
gtest_discover_tests(hardening_test DISCOVERY_TIMEOUT 60 TEST_FILTER "BigTeams.*"
                     PROPERTIES TIMEOUT 600 LABELS programs RUN_SERIAL TRUE)
