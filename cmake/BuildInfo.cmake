# Which OpenMP runtime this build links, and the build's description for the
# tools that read it.
#
# SUITE_OPENMP_RUNTIME is "gomp" (GCC's libgomp) or "llvm" (LLVM's libomp, or
# Intel's libiomp5 built from the same sources). It is decided from the
# library files find_package(OpenMP) links, with symbolic links resolved: a
# libgomp.so that points at libomp is LLVM's runtime, whatever the compiler.
function(suite_detect_openmp_runtime out)
  set(runtime "")
  foreach(lib IN LISTS OpenMP_CXX_LIB_NAMES)
    set(file "${OpenMP_${lib}_LIBRARY}")
    if(NOT file)
      continue()
    endif()
    file(REAL_PATH "${file}" resolved)
    get_filename_component(name "${resolved}" NAME)
    if(name MATCHES "^libgomp[.-]")
      set(runtime gomp)
    elseif(name MATCHES "^lib(omp|iomp5)[.-]")
      set(runtime llvm)
    endif()
  endforeach()
  if(NOT runtime)
    message(FATAL_ERROR "cannot tell which OpenMP runtime ${OpenMP_CXX_LIB_NAMES} is "
                        "(libraries: ${OpenMP_CXX_LIBRARIES}); the suite knows libgomp and LLVM's libomp")
  endif()
  set(${out} ${runtime} PARENT_SCOPE)
endfunction()

suite_detect_openmp_runtime(SUITE_OPENMP_RUNTIME)
message(STATUS "OpenMP runtime: ${SUITE_OPENMP_RUNTIME} (${OpenMP_CXX_LIBRARIES})")

# bin/suite-build.txt: compiler, build type and OpenMP runtime of the programs
# in this folder, one "key=value" a line. The runner reads it to label its
# results.
file(WRITE "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/suite-build.txt"
     "compiler=${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}\n"
     "build_type=${CMAKE_BUILD_TYPE}\n"
     "openmp=${SUITE_OPENMP_RUNTIME}\n")
