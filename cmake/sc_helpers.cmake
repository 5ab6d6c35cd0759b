# Shared build rules: every subsystem is one static library whose sources are
# the .cpp files of its folder; tests of a subsystem are one GoogleTest binary.

set(SC_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

# sc_add_library(<name> [FOLDER <dir>] LINKS <targets...>)
function(sc_add_library name)
  cmake_parse_arguments(ARG "" "FOLDER" "LINKS" ${ARGN})
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${ARG_FOLDER}/*.cpp)
  file(GLOB hdrs CONFIGURE_DEPENDS ${ARG_FOLDER}/*.h)
  add_library(${name} STATIC ${srcs} ${hdrs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${SC_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON POSITION_INDEPENDENT_CODE ON)
endfunction()

# sc_add_test_suite(<name> LINKS <targets...>): every *_test.cpp of the folder
# goes into one binary; each GoogleTest case becomes one ctest test.
function(sc_add_test_suite name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_compile_options(${name} PRIVATE ${SC_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} sc_test_support GTest::gtest GTest::gmock
                                          GTest::gtest_main)
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "SC_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data\\;QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()
