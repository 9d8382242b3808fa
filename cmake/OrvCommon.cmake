include(GoogleTest)

# orv_add_gtest(NAME SOURCES ... [LIBS ...] [LABELS label] [LONG])
# One GoogleTest binary; every test case becomes a CTest test carrying the labels, or, with
# ORV_TEST_PER_PROGRAM, the whole binary one CTest test (the ASan build: its start and its leak
# check at exit cost about half a second per process, more than most test cases take). LONG marks
# a binary that runs for minutes there: a clean checkout has no timings for CTest to order by, and
# a long binary started last leaves the other cores idle while it ends.
function(orv_add_gtest name)
  cmake_parse_arguments(ARG "LONG" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # Every test source pays for the test framework's headers and their code once per translation
  # unit; compiled together, a binary's sources pay it once.
  # A file whose file-local names clash with a sibling's says so with SKIP_UNITY_BUILD_INCLUSION.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # Fixtures in anonymous namespaces are local to their source file; included into a combined
  # file, GCC takes them for header types.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  # Discovery writes the properties into a generated script element by element, so a test
  # can carry one label only. "tsan" marks the tests that also run under ThreadSanitizer.
  list(LENGTH ARG_LABELS label_count)
  if(label_count GREATER 1)
    message(FATAL_ERROR "orv_add_gtest(${name}): one label at most")
  endif()
  set(properties TIMEOUT 600)
  if(ARG_LABELS)
    list(APPEND properties LABELS ${ARG_LABELS})
  endif()
  # The tsan run builds only these binaries (target orv_tsan_tests) and what they depend on.
  if("tsan" IN_LIST ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY ORV_TSAN_TESTS ${name})
  endif()
  if(ORV_TEST_PER_PROGRAM)
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    list(REMOVE_ITEM properties TIMEOUT 600)
    set_tests_properties(${name} PROPERTIES TIMEOUT 1800 ${properties})
    if(ARG_LONG)
      set_tests_properties(${name} PROPERTIES COST 1000)
    endif()
  else()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      PROPERTIES ${properties})
  endif()
endfunction()

# orv_add_bench(NAME SOURCES ... [LIBS ...])
function(orv_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY ORV_BENCHMARKS ${name})
endfunction()

# A host module: a shared library that exports only what its sources mark visible.
function(orv_hidden_visibility target)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()
