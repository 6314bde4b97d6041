# An install into a temporary prefix: every command, both message files, the samples and a
# manual page for each command, each page readable by man.
add_test(NAME install_e2e COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/install_e2e.sh ${CMAKE_BINARY_DIR})
set_tests_properties(install_e2e PROPERTIES TIMEOUT 120)
