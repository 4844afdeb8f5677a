#pragma once
#include "highlight/engine/grammar_model.h"

// "Plain Text": one state "root", no rules, every byte its own token "".
// Compiles nothing, so it may be built before the engine starts.
const tokenizer_grammar* build_plain_text_grammar();
