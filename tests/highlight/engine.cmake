# Engine tests: the regex layer, state stacks, $-substitution and the line
# tokenizer on small hand-made grammars.
quill_test(highlight_engine_tests
  SOURCES
    engine/fixture_grammar.h engine/fixture_grammar.cpp
    engine/regex_layer_test.cpp
    engine/pattern_rewrite_test.cpp
    engine/state_stack_test.cpp
    engine/substitution_test.cpp
    engine/tokenizer_test.cpp
    engine/tokenizer_guard_test.cpp
    engine/tokenizer_work_bound_test.cpp
    engine/tokenizer_trace_test.cpp
    engine/combined_rules_test.cpp
    engine/first_bytes_test.cpp
    engine/simple_rule_test.cpp
    engine/walked_rule_test.cpp
    engine/pattern_form_test.cpp
  LIBS highlight_engine
  LABELS highlight)
