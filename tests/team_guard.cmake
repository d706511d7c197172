# The team check against the runtime itself. draw-ten-unguarded is draw-ten
# built once more with its check replaced by one that checks nothing
# (team_guard_off.cpp): under the same settings and limits it shows whether a
# team really starts, so that a refusal can be told right or wrong.
add_executable(draw-ten-unguarded ${PROJECT_SOURCE_DIR}/draw/draw_ten.cpp team_guard_off.cpp)
target_compile_definitions(draw-ten-unguarded PRIVATE PROGRAM_NAME="draw-ten" requireTeam=leaveTeamUnchecked)
target_link_libraries(draw-ten-unguarded PRIVATE suite_team suite_output OpenMP::OpenMP_CXX)

suite_test(team_guard_test SOURCES test_team_guard.cpp LIBS tally_report suite_team suite_catalogue LABELS programs)
get_property(suite_programs GLOBAL PROPERTY SUITE_PROGRAMS)
add_dependencies(team_guard_test draw-ten-unguarded hostile_launch ${suite_programs})
