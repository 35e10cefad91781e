# Helpers shared by every folder's CMakeLists.txt.

# vorn_add_gtest(<name> SOURCES ... [LIBS ...] [LABELS ...] [PROPERTIES ...]
#                [TIMEOUT seconds] [RESOURCE_LOCK name])
# One GoogleTest executable; each test case runs as its own CTest test.
# LABELS defaults to "unit". Threaded tests should pass a TIMEOUT so a hang
# becomes a failure; it is scaled by VORN_TEST_TIMEOUT_SCALE (sanitizer builds).
# vorn_test_timeout(<out> seconds): a test time-out for this build.
function(vorn_test_timeout out seconds)
  if(NOT VORN_TEST_TIMEOUT_SCALE)
    set(VORN_TEST_TIMEOUT_SCALE 1)
  endif()
  math(EXPR scaled "${seconds} * ${VORN_TEST_TIMEOUT_SCALE}")
  set(${out} ${scaled} PARENT_SCOPE)
endfunction()

function(vorn_add_gtest name)
  cmake_parse_arguments(A "" "TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 60)
  endif()
  vorn_test_timeout(A_TIMEOUT ${A_TIMEOUT})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    VORN_CONFORMANCE_DIR="${VORN_CONFORMANCE_DIR}"
    VORN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VORN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # The thread-sanitizer build runs the tests labelled "threads" alone; it
  # does not build the others unless asked for by name.
  if(VORN_SANITIZE STREQUAL "thread" AND NOT "threads" IN_LIST A_LABELS)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    return()
  endif()
  set(props TIMEOUT ${A_TIMEOUT} ${A_PROPERTIES})
  if(A_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK ${A_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
  # The labels are set by a file that CTest includes after the discovered
  # tests: a list of labels passed through gtest_discover_tests loses all but
  # its first entry.
  set(label_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${label_file}"
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${A_LABELS}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${label_file}")
endfunction()

# vorn_add_benchmark(<name> SOURCES ... [LIBS ...])
# A Google Benchmark program under bench/. Benchmarks print figures; they never
# assert times and are not run by CTest.
function(vorn_add_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE
    VORN_CONFORMANCE_DIR="${VORN_CONFORMANCE_DIR}"
    VORN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# vorn_add_fuzzer(<name> SOURCES ... [LIBS ...] CORPUS <dir> [CORPUS ...])
# A libFuzzer target (LLVMFuzzerTestOneInput). With VORN_LIBFUZZER (clang) it
# becomes a real fuzzer; otherwise it is linked with a replay driver and every
# corpus file is fed through it as an ordinary CTest test labelled "fuzz".
function(vorn_add_fuzzer name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;CORPUS" ${ARGN})
  if(VORN_LIBFUZZER)
    add_executable(${name} ${A_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
  else()
    add_executable(${name} ${A_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/ReplayMain.cpp)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
  endif()
  if(VORN_SANITIZE STREQUAL "thread" AND NOT VORN_LIBFUZZER)
    # Corpus replays are not threaded: the thread-sanitizer build skips them.
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    return()
  endif()
  if(VORN_LIBFUZZER)
    add_test(NAME fuzz.${name}.replay COMMAND ${name} -runs=0 ${A_CORPUS})
  else()
    add_test(NAME fuzz.${name}.replay COMMAND ${name} ${A_CORPUS})
  endif()
  set_tests_properties(fuzz.${name}.replay PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()

# vorn_add_subdirectories(): adds every direct subfolder that has a
# CMakeLists.txt, so a new area of tests, tools or benchmarks needs no edit of
# a shared file.
function(vorn_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# vorn_folder_library(<target> [GLOBS pattern...] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One library per folder, built from the folder's sources (globbed, so adding a
# file needs no edit here). Includes are written from the project root:
# #include "values/Value.h". A folder without sources yet is an INTERFACE target.
function(vorn_folder_library target)
  cmake_parse_arguments(A "" "" "GLOBS;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(NOT A_GLOBS)
    set(A_GLOBS *.cpp)
  endif()
  set(patterns)
  foreach(g ${A_GLOBS})
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${g})
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${A_PUBLIC_LIBS})
  endif()
endfunction()
