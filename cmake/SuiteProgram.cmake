# suite_program(<name> <source> [RELAXED] [NO_OPENMP] [EXPERIMENT] [LIBS <lib>...])
#
# Adds one deliverable program. Every program is its own executable in
# <build>/bin, knows its own name through PROGRAM_NAME (used in its error
# messages) and is recorded in the global property SUITE_PROGRAMS.
# RELAXED links the start-up code that switches the processor to
# flush-to-zero and denormals-are-zero before main runs.
# EXPERIMENT marks a twin of a program, which differs from it by one change
# and prints the same output: built the same way, but recorded in
# SUITE_EXPERIMENTS instead, so it is never counted among the programs.
function(suite_program name source)
  cmake_parse_arguments(P "RELAXED;NO_OPENMP;EXPERIMENT" "" "LIBS" ${ARGN})
  add_executable(${name} ${source})
  target_compile_definitions(${name} PRIVATE PROGRAM_NAME="${name}")
  target_link_libraries(${name} PRIVATE suite_output ${P_LIBS})
  if(NOT P_NO_OPENMP)
    target_link_libraries(${name} PRIVATE suite_team OpenMP::OpenMP_CXX)
  endif()
  if(P_RELAXED)
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:relaxed_fp>)
  endif()
  if(P_EXPERIMENT)
    set_property(GLOBAL APPEND PROPERTY SUITE_EXPERIMENTS ${name})
  else()
    set_property(GLOBAL APPEND PROPERTY SUITE_PROGRAMS ${name})
  endif()
endfunction()
