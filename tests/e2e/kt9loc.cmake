# kt9loc end to end: the real program headless (keys on standard input, final screen on
# standard output) and, when tmux is there, in a terminal.
add_test(NAME kt9loc_e2e
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/kt9loc_e2e.sh $<TARGET_FILE:kt9loc>)
set_tests_properties(kt9loc_e2e PROPERTIES TIMEOUT 120)
