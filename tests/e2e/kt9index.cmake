# kt9index end to end: the real program, headless, in a scratch directory.
add_test(NAME kt9index_e2e
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/kt9index_e2e.sh $<TARGET_FILE_DIR:kt9index>)
add_test(NAME kt9index_limits_e2e
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/kt9index_limits_e2e.sh $<TARGET_FILE_DIR:kt9index>)
