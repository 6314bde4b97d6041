# kt9find benchmark: a query over the catalogue of a generated 200 MB directory beside
# csearch over the index that cindex builds of the same files.
add_custom_target(kt9find_bench
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/kt9find.sh ${CMAKE_BINARY_DIR}/bin
  DEPENDS kt9loc kt9find kt9loc_bench_gen messages
  USES_TERMINAL)
# The same on about 1000 text files of this machine beside rg -i.
add_custom_target(kt9find_text_bench
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/kt9find_text.sh ${CMAKE_BINARY_DIR}/bin
  DEPENDS kt9loc kt9find messages
  USES_TERMINAL)
