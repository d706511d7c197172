# bin/suite-variant.txt: what the runner needs to build a user's variant of a
# program (suite-runner run|sweep|explain --variant FILE --of PROGRAM) the way
# this build builds its programs, one "key=value" a line:
#   compiler=   the C++ compiler
#   flag=       each compile flag, in order: the build type's, the language
#               standard, the suite's options (-ffp-contract=off among them),
#               OpenMP's
#   include=    each folder of the shared headers
#   relaxed=    the start-up object that sets flush-to-zero, linked into a
#               variant of a relaxed program
#   library=    each library a program may link, in link order
#   link=       each flag of the final link (the build's linker flags,
#               OpenMP's runtime, the maths library)
# Written at generate time, once every target is known.
function(suite_write_variant_build)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" type)
  set(flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${type}}")
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(APPEND flags "-std=c++${CMAKE_CXX_STANDARD}")
  get_directory_property(options DIRECTORY ${CMAKE_SOURCE_DIR} COMPILE_OPTIONS)
  list(APPEND flags ${options})
  separate_arguments(openmp_flags UNIX_COMMAND "${OpenMP_CXX_FLAGS}")
  list(APPEND flags ${openmp_flags})
  set(text "compiler=${CMAKE_CXX_COMPILER}\n")
  foreach(f IN LISTS flags)
    string(APPEND text "flag=${f}\n")
  endforeach()
  foreach(dir common generator tally quadrature sampling)
    if(IS_DIRECTORY "${CMAKE_SOURCE_DIR}/${dir}")
      string(APPEND text "include=${CMAKE_SOURCE_DIR}/${dir}\n")
    endif()
  endforeach()
  string(APPEND text "relaxed=$<TARGET_OBJECTS:relaxed_fp>\n")
  # Static archives, each after those that call into it.
  foreach(lib suite_team runner_openmp quad_kernels sample_kernels simd_path suite_output)
    if(TARGET ${lib})
      string(APPEND text "library=$<TARGET_FILE:${lib}>\n")
    endif()
  endforeach()
  separate_arguments(linker_flags UNIX_COMMAND "${CMAKE_EXE_LINKER_FLAGS}")
  foreach(f IN LISTS linker_flags openmp_flags OpenMP_CXX_LIBRARIES)
    string(APPEND text "link=${f}\n")
  endforeach()
  string(APPEND text "link=-lm\n")
  file(GENERATE OUTPUT "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/suite-variant.txt" CONTENT "${text}")
endfunction()
suite_write_variant_build()
