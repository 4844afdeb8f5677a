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
// Display name to builder: a grammar is built the first time it is asked for.
using grammar_map = std::unordered_map<std::string, grammar_builder, transparent_string_hash, std::equal_to<>>;

// Token class name to style number 0..12; built before main.
extern style_map* scopeStyles;
// Every language of the table, filled before main; calling a builder needs
// the engine started (startLanguageGrammars), which languageGrammar does.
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

// Starts the engine the builders run on; only the first call does anything.
void startLanguageGrammars();

// The grammar of a display name, built on the first call for that language
// alone (highlight_bench --build-only times each); null for a name not in
// the table. Building them all at once held the window's first note for
// over half a second. On the window's thread, like every other use of the
// engine.
const tokenizer_grammar* languageGrammar(std::string_view displayName);
