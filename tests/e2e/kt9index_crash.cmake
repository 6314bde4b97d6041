# kt9index killed at every write of a run, and two runs at once in one directory.
# The kill point is built only into test builds (KT9_KILL_POINT).
if(KT9_KILL_POINT)
  add_test(NAME kt9index_crash
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/kt9index_crash.sh $<TARGET_FILE_DIR:kt9index>)
  set_tests_properties(kt9index_crash PROPERTIES TIMEOUT 300)
endif()
