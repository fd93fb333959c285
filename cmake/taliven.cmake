# taliven_library(<target> [DEPS <libs...>])
# Builds every .cpp under ./src (recursively) into a static library whose public
# headers live under ./include, and (with TALIVEN_TESTS) every .cpp under
# ./tests into one GoogleTest executable <target>_tests registered with CTest.
function(taliven_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                         PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    # Headers only, for now.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  if(NOT TALIVEN_TESTS)
    return()
  endif()
  # One test executable per test file, so that a file being edited breaks
  # only its own tests.
  file(GLOB test_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  foreach(test_src ${test_srcs})
    get_filename_component(stem ${test_src} NAME_WE)
    set(exe ${target}_${stem})
    add_executable(${exe} ${test_src})
    target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${exe} PRIVATE ${target} taliven_test_support GTest::gtest GTest::gtest_main)
    target_compile_definitions(${exe} PRIVATE
      TALIVEN_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endforeach()
endfunction()

# taliven_program_tests(<target> SOURCES <files...> [DEFINITIONS <defs...>])
# A GoogleTest executable whose tests run the built program (named to them
# by TALIVEN_EXECUTABLE, its version by TALIVEN_VERSION), registered with CTest.
function(taliven_program_tests target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEFINITIONS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE taliven_test_support GTest::gtest GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    TALIVEN_EXECUTABLE="$<TARGET_FILE:taliven>"
    TALIVEN_VERSION="${PROJECT_VERSION}"
    ${ARG_DEFINITIONS})
  add_dependencies(${target} taliven)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
