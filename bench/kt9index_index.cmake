# kt9index benchmark of the index: 20 000 index commands beside makeindex on the same entries.
add_executable(kt9index_index_gen ${CMAKE_CURRENT_LIST_DIR}/kt9index_index.cpp)
add_custom_target(kt9index_index_bench
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/kt9index_index.sh ${CMAKE_BINARY_DIR}/bin
  DEPENDS kt9index kt9index_index_gen kt9index_bench_run messages
  USES_TERMINAL)
# The same with 1 000 000 index commands.
add_custom_target(kt9index_index_large_bench
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/kt9index_index.sh ${CMAKE_BINARY_DIR}/bin 1000000
  DEPENDS kt9index kt9index_index_gen kt9index_bench_run messages
  USES_TERMINAL)
