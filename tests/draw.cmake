suite_test(draw_programs_test SOURCES test_draw_programs.cpp LIBS suite_team LABELS programs)
