# The runner's layer rule: a stage sees the headers of the stages it links
# and of no other, so a stage that includes a header of a stage above it
# fails to build. For every stage, a header of each stage above it is
# compiled with exactly the include folders of that stage's library, and
# must not be found; the stage's own header, compiled the same way, must
# build.
if(TARGET runner_report)
  get_property(RUNNER_STAGES GLOBAL PROPERTY RUNNER_STAGES)
  foreach(stage ${RUNNER_STAGES})
    file(GLOB own RELATIVE ${CMAKE_SOURCE_DIR}/runner ${CMAKE_SOURCE_DIR}/runner/${stage}/*.hpp)
    list(GET own 0 own)
    list(FIND RUNNER_STAGES ${stage} level)
    set(above "")
    foreach(upper ${RUNNER_STAGES})
      list(FIND RUNNER_STAGES ${upper} upper_level)
      if(upper_level GREATER level)
        file(GLOB upper_headers RELATIVE ${CMAKE_SOURCE_DIR}/runner ${CMAKE_SOURCE_DIR}/runner/${upper}/*.hpp)
        list(GET upper_headers 0 upper_header)
        list(APPEND above ${upper_header})
      endif()
    endforeach()
    file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/layer_rule/${stage}.cmake CONTENT
"set(compiler \"${CMAKE_CXX_COMPILER}\")
set(includes \"$<TARGET_PROPERTY:runner_${stage},INCLUDE_DIRECTORIES>\")
set(stage \"${stage}\")
set(own \"${own}\")
set(above \"${above}\")
set(work \"${CMAKE_CURRENT_BINARY_DIR}/layer_rule/${stage}\")
")
    add_test(NAME layer_rule.${stage}
             COMMAND ${CMAKE_COMMAND} -DSETTINGS=${CMAKE_CURRENT_BINARY_DIR}/layer_rule/${stage}.cmake
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/layer_rule/check.cmake)
  endforeach()
endif()
