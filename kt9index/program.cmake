# The kt9index program: a small main over the subsystem libraries, with its message file.
add_executable(kt9index ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(kt9index PRIVATE kt9index_shell)
if(TARGET messages)
  add_dependencies(kt9index messages)
endif()

