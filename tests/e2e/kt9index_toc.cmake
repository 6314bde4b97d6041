# kt9index end to end: headings, labels, references and includes through the whole program.
add_test(NAME kt9index_toc_e2e
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/kt9index_toc_e2e.sh $<TARGET_FILE_DIR:kt9index>)
