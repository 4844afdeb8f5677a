#pragma once
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "highlight/engine/grammar_model.h"

// Process-wide data of the editor lexer: the style map, the "Plain Text"
// grammar and the language table, kept until the program ends.

struct transparent_string_hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using style_map = std::unordered_map<std::string, int, transparent_string_hash, std::equal_to<>>;
using grammar_map = std::unordered_map<std::string, const tokenizer_grammar*, transparent_string_hash, std::equal_to<>>;

// Token class name to style number 0..12; built before main.
extern style_map* scopeStyles;
// Language display name to grammar; empty until the first lexer fills it.
extern grammar_map* languageGrammars;
extern const tokenizer_grammar* plainTextGrammar;

void initLexerStatics();
void destroyLanguageGrammars();
void destroyScopeStyles();

struct language_entry {
    const char* display_name;
    grammar_builder builder;
};

// The language table in its fixed order, "Plain Text" first.
std::span<const language_entry> language_table();

// Starts the engine and fills languageGrammars, building every grammar;
// only the first call does anything.
void fillLanguageGrammars();
