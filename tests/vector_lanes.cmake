# The in-order integer lanes of the strict sums, four and eight wide, with
# plain and fused increments.
suite_test(in_order_lanes_test SOURCES test_in_order_lanes.cpp LIBS simd_path)
