# What the programs' start-up leaves for main, seen from inside the built
# programs: startup_probe is loaded into them with LD_PRELOAD.
add_library(startup_probe SHARED startup_probe.cpp)
target_link_libraries(startup_probe PRIVATE ${CMAKE_DL_LIBS})
# It is loaded before everything else, a sanitizer's runtime included.
target_compile_options(startup_probe PRIVATE -fno-sanitize=all)

suite_test(startup_test SOURCES test_startup.cpp LIBS tally_report runner_plan LABELS programs)
target_compile_definitions(startup_test PRIVATE STARTUP_PROBE="$<TARGET_FILE:startup_probe>")
get_property(suite_programs GLOBAL PROPERTY SUITE_PROGRAMS)
add_dependencies(startup_test startup_probe ${suite_programs})
