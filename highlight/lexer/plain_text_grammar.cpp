/*
 * Returns the address of one function-local static grammar, so every caller shares it and none may
 * delete it.
 */
#include "highlight/lexer/plain_text_grammar.h"

const tokenizer_grammar* build_plain_text_grammar() {
    static tokenizer_state root{"root", nullptr, 0};
    static const tokenizer_grammar grammar{&root, 1, tokenizer_action{nullptr, nullptr, "", 0, nullptr, 0, nullptr, 0}};
    return &grammar;
}
