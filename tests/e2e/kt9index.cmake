# kt9index end to end: the real program, headless, in a scratch directory.
add_test(NAME kt9index_e2e
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/kt9index_e2e.sh $<TARGET_FILE_DIR:kt9index>)
add_test(NAME kt9index_limits_e2e
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/kt9index_limits_e2e.sh $<TARGET_FILE_DIR:kt9index>)
# kt9index ended by signals and Ctrl+C in the middle of a long run, headless and in tmux.
add_test(NAME kt9index_signals
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/kt9index_signals.sh $<TARGET_FILE_DIR:kt9index>)
set_tests_properties(kt9index_signals PROPERTIES TIMEOUT 120)
