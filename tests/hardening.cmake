# Atomic adds and shared generator steps from teams larger than the machine;
# also part of the ThreadSanitizer build.
suite_test(hardening_shared_test SOURCES test_hardening_shared.cpp LIBS generator suite_team OpenMP::OpenMP_CXX)
# The same teams whatever OpenMP settings the caller of the tests exported:
# the test programs leave them out of their own runtime's environment.
add_test(NAME SharedWrites.TeamsIgnoreTheCallersOpenMpSettings
         COMMAND hardening_shared_test --gtest_filter=SharedWrites.*)
set_tests_properties(SharedWrites.TeamsIgnoreTheCallersOpenMpSettings PROPERTIES TIMEOUT 600 ENVIRONMENT
  "OMP_THREAD_LIMIT=1;OMP_DYNAMIC=true;OMP_NUM_THREADS=3;OMP_PROC_BIND=spread;GOMP_SPINCOUNT=0;KMP_BLOCKTIME=0")
if(SUITE_TSAN_SUBSET)
  return()
endif()

# Every program in hostile environments: odd and rejected team sizes, dynamic
# teams, arguments, failed writes, teams beyond the system's limits, more
# threads than cores.
# (hostile_launch, of tests/CMakeLists.txt, sets up what the environment
# alone cannot give them.)

# The programs it runs are the rows of the runner's catalogue (runner/plan,
# built in every configuration).
add_executable(hardening_test test_hardening.cpp)
target_link_libraries(hardening_test PRIVATE program_runner suite_test_main runner_plan tally_report suite_team)
get_property(suite_programs GLOBAL PROPERTY SUITE_PROGRAMS)
add_dependencies(hardening_test hostile_launch ${suite_programs})

# The big teams take nearly every thread id of the machine for a moment, so
# they run alone.
gtest_discover_tests(hardening_test DISCOVERY_TIMEOUT 60 TEST_FILTER "-BigTeams.*"
                     PROPERTIES TIMEOUT 600 LABELS programs)
gtest_discover_tests(hardening_test DISCOVERY_TIMEOUT 60 TEST_FILTER "BigTeams.*"
                     PROPERTIES TIMEOUT 600 LABELS programs RUN_SERIAL TRUE)
