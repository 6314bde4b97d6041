# The locator program: a small main over the shell and the catalogue libraries, installed with
# its message file beside it.
if(TARGET kt9loc_catalogue)
  # The shell runs the catalogue and the catalogue reports through the shell.
  target_link_libraries(kt9loc_shell PUBLIC kt9loc_catalogue)
  target_link_libraries(kt9loc_catalogue PUBLIC kt9loc_shell)
  set_property(TARGET kt9loc_shell APPEND PROPERTY LINK_INTERFACE_MULTIPLICITY 3)
endif()
add_executable(kt9loc ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(kt9loc PRIVATE kt9loc_shell)
if(TARGET messages)
  add_dependencies(kt9loc messages)
endif()
