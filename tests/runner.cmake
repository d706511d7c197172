# The runner is left out of some configurations (SUITE_RUNNER=OFF, the
# ThreadSanitizer subset); its tests go with it.
if(TARGET suite-runner)
  # The programs CMake builds, one line "<name> relaxed|strict" each, for the
  # test that holds the catalogue against them.
  get_property(built_programs GLOBAL PROPERTY SUITE_PROGRAMS)
  set(built_lines "")
  foreach(program ${built_programs})
    get_target_property(program_sources ${program} SOURCES)
    if(program_sources MATCHES "TARGET_OBJECTS:relaxed_fp")
      string(APPEND built_lines "${program} relaxed\n")
    else()
      string(APPEND built_lines "${program} strict\n")
    endif()
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/built_programs.txt CONTENT "${built_lines}")
  # The same for the twins of the programs (experiments/).
  get_property(built_twins GLOBAL PROPERTY SUITE_EXPERIMENTS)
  set(twin_lines "")
  foreach(twin ${built_twins})
    get_target_property(twin_sources ${twin} SOURCES)
    if(twin_sources MATCHES "TARGET_OBJECTS:relaxed_fp")
      string(APPEND twin_lines "${twin} relaxed\n")
    else()
      string(APPEND twin_lines "${twin} strict\n")
    endif()
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/built_twins.txt CONTENT "${twin_lines}")

  # The runner's pieces: the request and settings, catalogue, expectations,
  # verdicts, records and columns, files, launching.
  suite_test(runner_test SOURCES test_runner.cpp LIBS runner_report runner_cli nlohmann_json::nlohmann_json)
  target_compile_definitions(runner_test PRIVATE SUITE_BUILT_PROGRAMS="${CMAKE_CURRENT_BINARY_DIR}/built_programs.txt"
                             SUITE_BUILT_TWINS="${CMAKE_CURRENT_BINARY_DIR}/built_twins.txt"
                             SUITE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # The sweep's plot scripts, and gnuplot on them when it is installed.
  suite_test(plots_test SOURCES test_plots.cpp LIBS runner_report runner_cli)
  # Tables for a terminal and for Markdown.
  suite_test(tables_test SOURCES test_tables.cpp LIBS runner_report)
  # The runner started as a user would, on real and on stand-in programs.
  suite_test(runner_programs_test SOURCES test_runner_programs.cpp LIBS runner_report runner_cli nlohmann_json::nlohmann_json
             LABELS programs)
  add_dependencies(runner_programs_test suite-runner ${built_twins})
endif()

# The user's own variants, built, run, judged and timed by the runner.
if(TARGET suite-runner)
  suite_test(variants_test SOURCES test_variants.cpp LIBS nlohmann_json::nlohmann_json LABELS programs)
  target_compile_definitions(variants_test PRIVATE SUITE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_dependencies(variants_test suite-runner tally-private-seed draw-ten suite_team quad_kernels sample_kernels relaxed_fp)
endif()
