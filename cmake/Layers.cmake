# SPDX-License-Identifier: GPL-2.0-or-later
# Include folders that follow the layers.  A unit's public include folder lies
# in the build tree, build/units/<source folder>/<unit>/ (so a header's path
# still names its folder), and holds links to that unit's own headers only,
# under the spelling the sources use ("FileMan/Session.h", "core/Catalogue.h",
# "platform/Clock.h").  A header is therefore found only by code that links
# its unit: an include against the layering fails to compile.

# unit_headers(<target> BASE <folder> HEADERS <header...>)
# Publishes HEADERS (paths relative to the current source folder), each
# spelled as its path relative to BASE.  A missing header fails the configure.
function(unit_headers target)
  cmake_parse_arguments(H "" "BASE" "HEADERS" ${ARGN})
  file(RELATIVE_PATH here ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(folder ${CMAKE_BINARY_DIR}/units/${here}/${target})
  file(REMOVE_RECURSE ${folder})
  foreach(header IN LISTS H_HEADERS)
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/${header})
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "${target}: header ${source} is missing")
    endif()
    file(RELATIVE_PATH spelling ${H_BASE} ${source})
    get_filename_component(parent ${folder}/${spelling} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${source} ${folder}/${spelling} SYMBOLIC)
    target_sources(${target} PRIVATE ${source})
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${folder})
  elseif(type MATCHES "EXECUTABLE|MODULE_LIBRARY")
    target_include_directories(${target} PRIVATE ${folder})
  else()
    target_include_directories(${target} PUBLIC ${folder})
  endif()
endfunction()

# add_unit(<name> BASE <folder> SOURCES <file...> HEADERS <header...> LIBS <lib...>)
# One unit as a static library: its sources, its published headers and the
# units it uses.
function(add_unit name)
  cmake_parse_arguments(U "" "BASE" "SOURCES;HEADERS;LIBS" ${ARGN})
  add_library(${name} STATIC ${U_SOURCES})
  unit_headers(${name} BASE ${U_BASE} HEADERS ${U_HEADERS})
  target_link_libraries(${name} PUBLIC ${U_LIBS})
endfunction()

# The test helpers' include folder: links to the headers under a test/ folder,
# fuzz/ and bench/, spelled from the source root ("cli/test/CliFixture.h").
# Tests, fuzzers and benchmarks see these and the headers of the units they
# link, never a unit's header by its source path.
function(test_helper_headers out)
  set(folder ${CMAKE_BINARY_DIR}/units/test-helpers)
  file(REMOVE_RECURSE ${folder})
  set(patterns)
  foreach(top IN ITEMS app cli mount platform plugin tools fuzz bench)
    list(APPEND patterns ${CMAKE_SOURCE_DIR}/${top}/*.h)
  endforeach()
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${patterns})
  list(FILTER headers INCLUDE REGEX "(^|/)test/|^fuzz/|^bench/")
  foreach(header IN LISTS headers)
    get_filename_component(parent ${folder}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${header} ${folder}/${header} SYMBOLIC)
  endforeach()
  set(${out} ${folder} PARENT_SCOPE)
endfunction()
