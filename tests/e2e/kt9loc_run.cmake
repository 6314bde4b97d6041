# kt9loc update runs end to end: the real program headless over small directories, with the
# catalogue files compared byte for byte with bytes worked out from the file layouts, and in a
# terminal (tmux) for the abandon question.
if(TARGET kt9loc)
  kt9_test(kt9loc_run_e2e_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/kt9loc_run_test.cpp)
  add_dependencies(kt9loc_run_e2e_test kt9loc)
  add_test(NAME kt9loc_run_tmux
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/kt9loc_run_tmux.sh $<TARGET_FILE:kt9loc>)
  set_tests_properties(kt9loc_run_tmux PROPERTIES TIMEOUT 120)
endif()
