# Included from app/CMakeLists.txt after the binding tests are defined.
# Two stand-in libraries for the binding's failure paths, and the path of
# the real plug-in for the tests that load it.
foreach(kind complete init_only)
  add_library(binding_fake_${kind} MODULE ${CMAKE_CURRENT_LIST_DIR}/fake_plugin.c)
  set_target_properties(binding_fake_${kind} PROPERTIES PREFIX "" OUTPUT_NAME fake_${kind}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-fixtures)
  target_link_libraries(binding_fake_${kind} PRIVATE zorvik_interface)
endforeach()
target_compile_definitions(binding_fake_init_only PRIVATE FAKE_INIT_ONLY)

file(GLOB binding_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
foreach(src IN LISTS binding_tests)
  get_filename_component(name ${src} NAME_WE)
  add_dependencies(${name} binding_fake_complete binding_fake_init_only)
  target_compile_definitions(${name} PRIVATE
    FAKE_COMPLETE_SO="$<TARGET_FILE:binding_fake_complete>"
    FAKE_INIT_ONLY_SO="$<TARGET_FILE:binding_fake_init_only>")
  if(TARGET zorvik)
    add_dependencies(${name} zorvik)
    target_compile_definitions(${name} PRIVATE ZORVIK_SO="$<TARGET_FILE:zorvik>")
  endif()
endforeach()
