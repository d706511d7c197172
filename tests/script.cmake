# ./suite itself, run in a temporary copy of the tree with stand-ins for
# cmake, ctest, apt-get and the built programs (one case configures the copy
# with the real cmake).
foreach(case QuietBuild FailedBuildIsShown FirstBuildConfigures LlvmRuntimeBuildsTheClangPreset BenchPerRuntime
             CompareGoesToTheRunner
             ClangMissingIsToldInOneLine ReadOnlyCheckout ReadOnlyBuiltCheckoutRuns RelativePathsMeanTheCallersFolder
             SymlinkedScriptFindsItsCheckout ConcurrentFirstBuildsTakeTurns InterruptedFirstBuildLeavesNoLog
             InterruptedBuildSaysSoInOneLine MissingBuildPackagesAreInstalledOrNamed
             TestsAndBenchNameTheLibraryTheyLack ProgramsBuildWithoutTestLibraries ThreadSettingsChooseNoJobCount
             ColonInThePathBuildsWithNinja NinjaBuildsInAColonPath UnusableTmpdirFallsBack
             RuntimeNeedsAValueAndErrorsNameTheScript)
  add_test(NAME SuiteScript.${case}
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/test_suite_script.sh ${CMAKE_SOURCE_DIR} ${case} ${CMAKE_COMMAND})
  set_tests_properties(SuiteScript.${case} PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)
endforeach()
