# ./suite itself, run in a temporary copy of the tree with stand-ins for
# cmake and the built programs.
foreach(case QuietBuild FailedBuildIsShown FirstBuildConfigures LlvmRuntimeBuildsTheClangPreset BenchPerRuntime
             ClangMissingIsToldInOneLine ReadOnlyCheckout)
  add_test(NAME SuiteScript.${case}
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/test_suite_script.sh ${CMAKE_SOURCE_DIR} ${case})
  set_tests_properties(SuiteScript.${case} PROPERTIES TIMEOUT 60)
endforeach()
