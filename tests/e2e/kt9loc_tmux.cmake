# A whole kt9loc session in a terminal (tmux): paging, the dialogs with Ctrl+S and Ctrl+Q, a
# directory held by another run, an update run interrupted and continued, the compaction
# question and the rebuild.
if(TARGET kt9loc)
  add_test(NAME kt9loc_tmux_session
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/kt9loc_tmux_session.sh $<TARGET_FILE:kt9loc>)
  set_tests_properties(kt9loc_tmux_session PROPERTIES TIMEOUT 180)
endif()
