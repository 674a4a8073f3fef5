# SPDX-License-Identifier: GPL-2.0-or-later
# project_add_tests(DIR <dir> LABEL <label> TESTS <name...> LIBS <libs...>)
# Each <dir>/<name>.cpp becomes one GoogleTest executable <name> linked with
# LIBS.  Test helpers are spelled from the source root ("cli/test/CliFixture.h").
# A listed file that is missing, or a *_test.cpp in DIR that is not listed,
# fails the configure: no test drops out of the suite unnoticed.
function(project_add_tests)
  cmake_parse_arguments(T "" "DIR;LABEL" "TESTS;LIBS" ${ARGN})
  file(GLOB present RELATIVE ${T_DIR} ${T_DIR}/*_test.cpp)
  foreach(file IN LISTS present)
    get_filename_component(name ${file} NAME_WE)
    if(NOT name IN_LIST T_TESTS)
      message(FATAL_ERROR "${T_DIR}/${file} is not listed among the ${T_LABEL} tests")
    endif()
  endforeach()
  foreach(name IN LISTS T_TESTS)
    set(src ${T_DIR}/${name}.cpp)
    if(TARGET ${name})
      message(FATAL_ERROR "test name ${name} (${src}) is taken already: rename the file")
    endif()
    add_executable(${name} ${src} ${PROJECT_SOURCE_DIR}/cmake/test/OwnCache.cpp
      ${PROJECT_SOURCE_DIR}/cmake/test/RussianDesktop.cpp)
    target_include_directories(${name} PRIVATE ${TEST_HELPER_INCLUDE})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
    target_compile_definitions(${name} PRIVATE
      TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
    # A case is named by its suite's name generator, never by the printed
    # parameter: that holds raw bytes and addresses and changes between runs.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES LABELS "${T_LABEL}" TIMEOUT 300)
  endforeach()
endfunction()
