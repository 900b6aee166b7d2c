# Helpers every unit fragment uses to declare its targets.
#
#   domivo_library(<name> SOURCES ... [DEPS ...])      static library, include root = source root
#   domivo_test(<name> SOURCES ... [DEPS ...] [LABELS threads])  GoogleTest executable, registered with CTest
#   domivo_bench(<name> SOURCES ... [DEPS ...])        Google Benchmark executable (not a test)
#   domivo_fuzz(<name> SOURCES ... [DEPS ...] [CORPUS dir])
#       a libFuzzer target when DOMIVO_FUZZ is on; otherwise a replay program that runs the fuzz entry
#       over every file of the corpus folder, registered with CTest so the seeds stay green.
#   domivo_pytest(<name> SCRIPT file [LABELS ...])     integration test run with Debian's python3: SCRIPT in
#       tests/integration/, the harness (testing/domivo_harness.py) on the module path. It starts the built
#       domivo executable, so the test depends on that target having been built.

include(GoogleTest)

# What the sanitizer runs build instead of everything: all unit tests (with the programs they start),
# and the threaded units alone.
add_custom_target(domivo_unit_tests)
add_custom_target(domivo_threaded_tests)
# Every libFuzzer target, for building them all by one name in a DOMIVO_FUZZ tree.
add_custom_target(domivo_fuzz_targets)
# Every library and program (no tests, no benchmarks): what the clang tree compiles so that
# -Wthread-safety checks the lock rules of all of the project's own code.
add_custom_target(domivo_libraries)

function(domivo_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS} Threads::Threads)
  add_dependencies(domivo_libraries ${name})
endfunction()

function(domivo_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit TIMEOUT 300)
  # Discovered tests cannot carry a list of labels, so a threaded unit is also registered whole under
  # the label "threads" for the thread-sanitizer run (the release run leaves that label out).
  add_dependencies(domivo_unit_tests ${name})
  if("threads" IN_LIST A_LABELS)
    add_dependencies(domivo_threaded_tests ${name})
    add_test(NAME ${name}.all COMMAND ${name})
    set_tests_properties(${name}.all PROPERTIES LABELS threads TIMEOUT 900)
  endif()
endfunction()

function(domivo_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT DOMIVO_BENCH)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark Threads::Threads)
endfunction()

function(domivo_fuzz name)
  cmake_parse_arguments(A "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  if(DOMIVO_FUZZ)
    # The libraries are already compiled with coverage and address,undefined (see CMakeLists.txt).
    add_executable(${name} ${A_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(domivo_fuzz_targets ${name})
  else()
    add_executable(${name} ${A_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
    add_dependencies(domivo_unit_tests ${name})
    if(A_CORPUS)
      add_test(NAME ${name}_replay COMMAND ${name} ${A_CORPUS})
      set_tests_properties(${name}_replay PROPERTIES LABELS "unit;fuzz")
    endif()
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} Threads::Threads)
endfunction()

function(domivo_pytest name)
  cmake_parse_arguments(A "" "SCRIPT" "LABELS" ${ARGN})
  add_test(NAME ${name} COMMAND /usr/bin/python3 -m unittest -v ${A_SCRIPT}
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/integration)
  set(labels integration ${A_LABELS})
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT 600
                       ENVIRONMENT "DOMIVO_SOURCE_DIR=${CMAKE_SOURCE_DIR};DOMIVO_BINARY_DIR=${CMAKE_BINARY_DIR};PYTHONPATH=${CMAKE_SOURCE_DIR}/testing")
endfunction()
