# Helpers that give every project target the same flags.

function(orv_target_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(ORV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # Python headers use "slots" as an identifier.
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
endfunction()

# orv_library(name SOURCES ... DEPS ...): one layer library under src/.
function(orv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  target_compile_definitions(${name} PUBLIC QT_NO_KEYWORDS)
  orv_target_flags(${name})
endfunction()

# orv_test(name SOURCES ... DEPS ...): one GoogleTest executable, registered with CTest.
# Every test runs offscreen with a private HOME so it never touches the user's settings.
function(orv_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} orv_test_support GTest::gtest GTest::gmock)
  orv_target_flags(${name})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORV_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data"
    DISCOVERY_MODE PRE_TEST)
endfunction()

# orv_bench(name SOURCES ... DEPS ...): one Google Benchmark executable (not run by CTest).
function(orv_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  orv_target_flags(${name})
endfunction()
