# Every language's table of highlighting cases, run through the tokenizer and
# through highlight-dump; and the golden style dumps of one sample per language.
# Both go through every language one after another: minutes on a loaded
# machine with the sanitizer build, hence the long ceilings.
quill_test(grammar_cases_test
  SOURCES cases/grammar_cases_test.cpp
  LIBS highlight_lexer highlight_grammars highlight_engine Qt6::Core TIMEOUT 1200)
add_dependencies(grammar_cases_test highlight-dump)
set_property(TEST grammar_cases_test APPEND PROPERTY ENVIRONMENT "HIGHLIGHT_DUMP=$<TARGET_FILE:highlight-dump>")

add_test(NAME golden_styles_test
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/golden/update --check $<TARGET_FILE:highlight-dump>)
set_tests_properties(golden_styles_test PROPERTIES TIMEOUT 1200)
