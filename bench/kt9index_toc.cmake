# kt9index benchmark: headings, labels and page references beside a plain document.
add_executable(kt9index_toc_gen ${CMAKE_CURRENT_LIST_DIR}/kt9index_toc.cpp)
add_custom_target(kt9index_toc_bench
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/kt9index_toc.sh ${CMAKE_BINARY_DIR}/bin
  DEPENDS kt9index kt9index_toc_gen kt9index_bench_run messages
  USES_TERMINAL)
