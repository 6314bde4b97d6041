# The kt9index program: a small main over the subsystem libraries, with its message file.
add_executable(kt9index ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
foreach(lib kt9index_shell kt9index_document kt9index_body kt9index_toc kt9index_index)
  if(TARGET ${lib})
    target_link_libraries(kt9index PRIVATE ${lib})
  endif()
endforeach()
if(TARGET messages)
  add_dependencies(kt9index messages)
endif()

