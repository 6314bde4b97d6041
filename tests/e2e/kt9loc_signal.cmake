# kt9loc asked to end by SIGINT, SIGTERM, SIGHUP (and Ctrl+C in a terminal) in the middle of a
# long update run: the catalogue as it was before the run, no temporary left, status 128 + the
# signal, the terminal as it was.
if(TARGET kt9loc)
  add_test(NAME kt9loc_signal COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/kt9loc_signal.sh
                                      $<TARGET_FILE:kt9loc>)
  set_tests_properties(kt9loc_signal PROPERTIES TIMEOUT 300)
endif()
