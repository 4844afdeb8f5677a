# Lexer tests: the editor lexer through an in-memory document, the line-state
# contract over every language's sample, and the highlight-dump tool.
quill_test(highlight_lexer_tests
  SOURCES
    lexer/lexer_test.cpp
    lexer/memory_document_test.cpp
    lexer/line_state_contract_test.cpp
    lexer/highlight_dump_test.cpp
    lexer/work_bound_lexer_test.cpp
  LIBS highlight_lexer Qt6::Core
  LABELS highlight)
add_dependencies(highlight_lexer_tests highlight-dump)
target_compile_definitions(highlight_lexer_tests PRIVATE HIGHLIGHT_DUMP="$<TARGET_FILE:highlight-dump>")
