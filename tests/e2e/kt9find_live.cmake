# kt9find asked again and again while kt9loc updates and then rebuilds the catalogue: every
# answer is that of the catalogue before or after, never an error.
if(TARGET kt9loc AND TARGET kt9find)
  add_test(NAME kt9find_live COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/kt9find_live.sh
                                     $<TARGET_FILE:kt9loc> $<TARGET_FILE:kt9find>)
  set_tests_properties(kt9find_live PROPERTIES TIMEOUT 300)
endif()
