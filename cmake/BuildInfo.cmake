# Which OpenMP runtime this build links, and the build's description for the
# tools that read it.
#
# SUITE_OPENMP_RUNTIME is "gomp" (GCC's libgomp) or "llvm" (LLVM's libomp, or
# Intel's libiomp5 built from the same sources). It is decided from the
# library files find_package(OpenMP) links, with symbolic links resolved: a
# libgomp.so that points at libomp is LLVM's runtime, whatever the compiler.
function(suite_detect_openmp_runtime out library_out)
  set(runtime "")
  set(library "")
  foreach(lib IN LISTS OpenMP_CXX_LIB_NAMES)
    set(file "${OpenMP_${lib}_LIBRARY}")
    if(NOT file)
      continue()
    endif()
    file(REAL_PATH "${file}" resolved)
    get_filename_component(name "${resolved}" NAME)
    if(name MATCHES "^libgomp[.-]")
      set(runtime gomp)
      set(library "${resolved}")
    elseif(name MATCHES "^lib(omp|iomp5)[.-]")
      set(runtime llvm)
      set(library "${resolved}")
    endif()
  endforeach()
  if(NOT runtime)
    message(FATAL_ERROR "cannot tell which OpenMP runtime ${OpenMP_CXX_LIB_NAMES} is "
                        "(libraries: ${OpenMP_CXX_LIBRARIES}); the suite knows libgomp and LLVM's libomp")
  endif()
  set(${out} ${runtime} PARENT_SCOPE)
  set(${library_out} "${library}" PARENT_SCOPE)
endfunction()

# The version of the OpenMP runtime library `library` of `runtime`: the
# Debian package that holds the file and its version where dpkg knows it
# ("libgomp1 12.2.0-14"); else libgomp as the GCC release it comes with, or
# libomp as the LLVM release its folder names; else "unknown".
function(suite_openmp_runtime_version runtime library out)
  set(version "")
  find_program(SUITE_DPKG_QUERY dpkg-query)
  mark_as_advanced(SUITE_DPKG_QUERY)
  if(SUITE_DPKG_QUERY AND library)
    execute_process(COMMAND ${SUITE_DPKG_QUERY} -S "${library}" OUTPUT_VARIABLE owner ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND owner MATCHES "^([^:, ]+)")
      set(package "${CMAKE_MATCH_1}")
      execute_process(COMMAND ${SUITE_DPKG_QUERY} -W "-f=\${Version}" "${package}" OUTPUT_VARIABLE package_version
                      ERROR_QUIET RESULT_VARIABLE failed)
      if(NOT failed AND package_version)
        set(version "${package} ${package_version}")
      endif()
    endif()
  endif()
  if(NOT version)
    if(runtime STREQUAL "gomp" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      set(version "libgomp of GCC ${CMAKE_CXX_COMPILER_VERSION}")
    elseif(runtime STREQUAL "llvm" AND library MATCHES "/llvm-([0-9.]+)/")
      set(version "libomp of LLVM ${CMAKE_MATCH_1}")
    else()
      set(version "unknown")
    endif()
  endif()
  set(${out} "${version}" PARENT_SCOPE)
endfunction()

suite_detect_openmp_runtime(SUITE_OPENMP_RUNTIME SUITE_OPENMP_LIBRARY)
suite_openmp_runtime_version("${SUITE_OPENMP_RUNTIME}" "${SUITE_OPENMP_LIBRARY}" SUITE_OPENMP_VERSION)
message(STATUS "OpenMP runtime: ${SUITE_OPENMP_RUNTIME} (${OpenMP_CXX_LIBRARIES}; ${SUITE_OPENMP_VERSION})")

# The flags every program is compiled with: the cache's, the build type's,
# the options of the top-level CMakeLists.txt, the language standard and
# OpenMP's.
string(TOUPPER "${CMAKE_BUILD_TYPE}" suite_build_type_upper)
get_directory_property(suite_compile_options COMPILE_OPTIONS)
list(JOIN suite_compile_options " " suite_compile_options)
set(suite_cxx_flags "${CMAKE_CXX_FLAGS}")
foreach(part "${CMAKE_CXX_FLAGS_${suite_build_type_upper}}" "-std=c++${CMAKE_CXX_STANDARD}" "${suite_compile_options}"
             "${OpenMP_CXX_FLAGS}")
  if(part)
    string(APPEND suite_cxx_flags " ${part}")
  endif()
endforeach()
string(STRIP "${suite_cxx_flags}" suite_cxx_flags)

# bin/suite-build.txt: compiler, build type and OpenMP runtime of the programs
# in this folder, one "key=value" a line, then the runtime's library and
# version, the OpenMP version the compiler implements (its _OPENMP date) and
# the compile flags. The runner reads it to label its results.
file(WRITE "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/suite-build.txt"
     "compiler=${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}\n"
     "build_type=${CMAKE_BUILD_TYPE}\n"
     "openmp=${SUITE_OPENMP_RUNTIME}\n"
     "openmp_library=${SUITE_OPENMP_LIBRARY}\n"
     "openmp_version=${SUITE_OPENMP_VERSION}\n"
     "openmp_spec=${OpenMP_CXX_SPEC_DATE}\n"
     "cxx_flags=${suite_cxx_flags}\n")
