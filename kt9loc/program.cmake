# The locator program: a small main over the shell, which runs the catalogue, installed with
# its message file beside it.
add_executable(kt9loc ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(kt9loc PRIVATE kt9loc_shell)
if(TARGET messages)
  add_dependencies(kt9loc messages)
endif()
