# kt9index benchmarks: the body pass over a generated 50 MB document, beside cp.
add_executable(kt9index_bench_gen ${CMAKE_CURRENT_LIST_DIR}/kt9index_gen.cpp)
add_executable(kt9index_bench_run ${CMAKE_CURRENT_LIST_DIR}/kt9index_run.cpp)
add_custom_target(kt9index_bench
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/kt9index_body.sh ${CMAKE_BINARY_DIR}/bin
  DEPENDS kt9index kt9index_bench_gen kt9index_bench_run messages
  USES_TERMINAL)
