# kt9loc killed at every write of an update run and of a rebuild (the host layer's
# KT9_KILL_AFTER_WRITES hook), then started again: it reports a catalogue whose files disagree
# and goes on correctly from any other.
if(TARGET kt9loc AND KT9_KILL_POINT)
  add_test(NAME kt9loc_crash COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/kt9loc_crash.sh
                                     $<TARGET_FILE:kt9loc>)
  set_tests_properties(kt9loc_crash PROPERTIES TIMEOUT 900)
endif()
