# The sample book end to end: kt9index on examples/book with the sample style library, the
# body document, table of contents and index compared byte for byte with examples/book/expected.
if(TARGET kt9index AND TARGET sample_book AND TARGET standard_style)
  add_test(NAME book_e2e
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/book_e2e.sh $<TARGET_FILE_DIR:kt9index>
                   ${CMAKE_BINARY_DIR}/examples/book ${PROJECT_SOURCE_DIR}/examples/book/expected)
  set_tests_properties(book_e2e PROPERTIES TIMEOUT 60)
endif()
