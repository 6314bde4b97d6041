# kt9index benchmark: headings, labels and page references beside a plain document.
add_executable(kt9index_toc_gen ${CMAKE_CURRENT_LIST_DIR}/kt9index_toc.cpp)
add_custom_target(kt9index_toc_bench
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/kt9index_toc.sh ${CMAKE_BINARY_DIR}/bin
  DEPENDS kt9index kt9index_toc_gen kt9index_bench_run messages
  USES_TERMINAL)
# The same with 100 000 and with 1 200 000 (about 200 MB) of each.
add_custom_target(kt9index_toc_large_bench
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/kt9index_toc.sh ${CMAKE_BINARY_DIR}/bin 100000
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/kt9index_toc.sh ${CMAKE_BINARY_DIR}/bin 1200000
  DEPENDS kt9index kt9index_toc_gen kt9index_bench_run messages
  USES_TERMINAL)
# kt9index's peak memory on an 820 MB body (a document included 360 times).
add_custom_target(kt9index_large_bench
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/kt9index_large.sh ${CMAKE_BINARY_DIR}/bin
  DEPENDS kt9index kt9index_toc_gen kt9index_bench_run messages
  USES_TERMINAL)
