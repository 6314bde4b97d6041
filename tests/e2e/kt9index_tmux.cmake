# kt9index in a terminal (tmux): the prompts, the fatal error's Escape and the warning area.
add_test(NAME kt9index_tmux
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/kt9index_tmux.sh $<TARGET_FILE_DIR:kt9index>)
set_tests_properties(kt9index_tmux PROPERTIES TIMEOUT 120)
