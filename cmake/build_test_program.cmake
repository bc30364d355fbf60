# The build_<program> test of tests/CMakeLists.txt: brings one test program
# up to date before its tests run, so that `ctest -L <layer>` after an edit
# builds what that layer's tests need and nothing else.
#
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DPROGRAM=<target> -DPROGRAM_FILE=<path> -DJOBS=<n>
#         -P cmake/build_test_program.cmake
#
# The stamp <build>/tests/<program>.built says when the program was last
# known to be up to date (linked, or built here). While no file of the
# sources, the tests, the command, the CMake files or the cache is newer,
# nothing is built: a run of every test does not pay for one build per
# program to find each up to date. (A file put back with an older time is
# not seen: build by hand then. Tests added or removed by the build are
# listed from ctest's next run on, since ctest reads the list first.)
set(stamp "${BUILD_DIR}/tests/${PROGRAM}.built")
set(current FALSE)
if(EXISTS "${PROGRAM_FILE}" AND EXISTS "${stamp}")
  set(current TRUE)
  # Folders too: a file added, removed or renamed changes its folder's time.
  file(GLOB_RECURSE inputs LIST_DIRECTORIES true
    "${SOURCE_DIR}/src/*" "${SOURCE_DIR}/include/*" "${SOURCE_DIR}/tests/*" "${SOURCE_DIR}/tools/*"
    "${SOURCE_DIR}/cmake/*")
  list(APPEND inputs "${SOURCE_DIR}/src" "${SOURCE_DIR}/include" "${SOURCE_DIR}/tests" "${SOURCE_DIR}/tools"
    "${SOURCE_DIR}/cmake" "${SOURCE_DIR}/CMakeLists.txt" "${BUILD_DIR}/CMakeCache.txt")
  foreach(input IN LISTS inputs)
    if("${input}" IS_NEWER_THAN "${stamp}")
      set(current FALSE)
      break()
    endif()
  endforeach()
endif()
if(current)
  return()
endif()
# Stamped with the time the build starts: a file changed while it runs is
# seen next time.
file(TOUCH "${stamp}.new")
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target "${PROGRAM}" --parallel "${JOBS}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "building ${PROGRAM} failed")
endif()
file(RENAME "${stamp}.new" "${stamp}")
