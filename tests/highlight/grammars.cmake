# The generated grammars: their tables, their registration, every grammar
# under random and adversarial lines, and the combined matching path against
# the rule-by-rule one, the first bytes the matcher skips by, and the rules
# it matches without the library.
add_library(grammar_test_data STATIC
  grammars/grammar_data.h grammars/grammar_data.cpp
  grammars/line_source.h grammars/line_source.cpp)
target_link_libraries(grammar_test_data PUBLIC quill_options highlight_grammars Qt6::Core GTest::gtest)

quill_test(grammar_tables_test
  SOURCES grammars/grammar_tables_test.cpp
  LIBS grammar_test_data highlight_grammars highlight_engine)

quill_test(grammar_robustness_test
  SOURCES grammars/grammar_robustness_test.cpp
  LIBS grammar_test_data highlight_grammars highlight_engine)

quill_test(grammar_registration_test
  SOURCES grammars/grammar_registration_test.cpp
  LIBS highlight_lexer highlight_grammars)

quill_test(grammar_differential_test
  SOURCES grammars/grammar_differential_test.cpp
  LIBS grammar_test_data highlight_grammars highlight_engine)

quill_test(matcher_shortcuts_test
  SOURCES grammars/matcher_shortcuts_test.cpp
  LIBS grammar_test_data highlight_grammars highlight_engine)

quill_test(grammar_rewrite_test
  SOURCES grammars/grammar_rewrite_test.cpp
  LIBS grammar_test_data highlight_grammars highlight_engine)

# The first units of the slow-line search in bench/highlight, under the
# work bound.
quill_test(slow_line_bound_test
  SOURCES grammars/slow_line_bound_test.cpp
    ${PROJECT_SOURCE_DIR}/bench/highlight/slow_line_units.h
    ${PROJECT_SOURCE_DIR}/bench/highlight/slow_line_units.cpp
  LIBS grammar_test_data highlight_grammars highlight_engine)
