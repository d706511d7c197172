# The team guard against the runtime itself. draw-ten-unguarded is draw-ten
# built once more without the guard (team_guard_off.cpp stands in for
# common/team.cpp): under the same settings and limits it shows what the
# runtime alone prints, so that each refusal, and each case left to the
# runtime, can be told right or wrong.
add_executable(draw-ten-unguarded ${PROJECT_SOURCE_DIR}/draw/draw_ten.cpp team_guard_off.cpp)
target_compile_definitions(draw-ten-unguarded PRIVATE PROGRAM_NAME="draw-ten")
target_include_directories(draw-ten-unguarded PRIVATE ${PROJECT_SOURCE_DIR}/common)
target_link_libraries(draw-ten-unguarded PRIVATE suite_output OpenMP::OpenMP_CXX)

suite_test(team_guard_test SOURCES test_team_guard.cpp LIBS tally_report suite_team runner_plan LABELS programs)
get_property(suite_programs GLOBAL PROPERTY SUITE_PROGRAMS)
add_dependencies(team_guard_test draw-ten-unguarded hostile_launch ${suite_programs})
