# kt9loc benchmark: a new catalogue of a generated 200 MB directory beside cindex and cat, and
# the incremental run over the unchanged directory.
add_executable(kt9loc_bench_gen ${CMAKE_CURRENT_LIST_DIR}/kt9loc_gen.cpp)
add_custom_target(kt9loc_bench
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/kt9loc_build.sh ${CMAKE_BINARY_DIR}/bin
  DEPENDS kt9loc kt9loc_bench_gen messages
  USES_TERMINAL)
