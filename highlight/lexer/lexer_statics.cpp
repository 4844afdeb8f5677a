/*
 * Builds the process-wide lexer maps during static initialisation and looks grammars up by display
 * name. The language map holds builders, not grammars, so filling it is cheap and needs no engine.
 * A lookup goes through startLanguageGrammars first, which makes sure the maps exist and then
 * initialises the tokenizer, and only then runs the builder it found. Both maps are freed by exit
 * handlers.
 */
#include "highlight/lexer/lexer_statics.h"

#include <cstdlib>

#include "highlight/engine/line_tokenizer.h"
#include "highlight/grammars/grammar_builders.h"
#include "highlight/lexer/plain_text_grammar.h"

// Starts as a constant null, set before any initialiser runs code, so the guard in
// initLexerStatics can rely on it.
style_map* scopeStyles = nullptr;
grammar_map* languageGrammars = nullptr;
const tokenizer_grammar* plainTextGrammar = nullptr;

namespace {

// Must stay above staticsReady: initialisers in one file run top to bottom, and that one walks
// this table.
const language_entry languages[] = {
    {"Plain Text", build_plain_text_grammar},
    {"Apex", build_apex_grammar},
    {"Azure CLI", build_azure_cli_grammar},
    {"Batch", build_batch_grammar},
    {"Clojure", build_clojure_grammar},
    {"CoffeeScript", build_coffeescript_grammar},
    {"C++", build_cpp_grammar},
    {"C#", build_csharp_grammar},
    {"CSP", build_csp_grammar},
    {"CSS", build_css_grammar},
    {"Dockerfile", build_dockerfile_grammar},
    {"F#", build_fsharp_grammar},
    {"Go", build_go_grammar},
    {"Handlebars", build_handlebars_grammar},
    {"HTML", build_html_grammar},
    {"INI", build_ini_grammar},
    {"Java", build_java_grammar},
    {"JavaScript", build_javascript_grammar},
    {"Less", build_less_grammar},
    {"Lua", build_lua_grammar},
    {"Markdown", build_markdown_grammar},
    {"Microsoft DAX", build_microsoft_dax_grammar},
    {"MySQL", build_mysql_grammar},
    {"Objective-C", build_objective_c_grammar},
    {"Perl", build_perl_grammar},
    {"pgSQL", build_pgsql_grammar},
    {"PHP", build_php_grammar},
    {"Power Query", build_power_query_grammar},
    {"PowerShell", build_powershell_grammar},
    {"Pug", build_pug_grammar},
    {"Python", build_python_grammar},
    {"R", build_r_grammar},
    {"Razor", build_razor_grammar},
    {"Redis", build_redis_grammar},
    {"Redshift", build_redshift_grammar},
    {"Ruby", build_ruby_grammar},
    {"Rust", build_rust_grammar},
    {"Scratch", build_scratch_grammar},
    {"Scheme", build_scheme_grammar},
    {"SCSS", build_scss_grammar},
    {"Shell", build_shell_grammar},
    {"Solidity", build_solidity_grammar},
    {"SQL", build_sql_grammar},
    {"Swift", build_swift_grammar},
    {"TypeScript", build_typescript_grammar},
    {"Visual Basic", build_visual_basic_grammar},
    {"XML", build_xml_grammar},
    {"YAML", build_yaml_grammar},
};

// Runs during static initialisation, before main.
const bool staticsReady = (initLexerStatics(), true);

}  // namespace

void initLexerStatics() {
    // The style map doubles as the "already done" mark. Without this test, the later call from
    // startLanguageGrammars would allocate both maps again and register the exit handlers twice.
    if (scopeStyles != nullptr) return;
    scopeStyles = new style_map{
        {"comment", 1},      {"comment.doc", 2},   {"number", 3},      {"number.hex", 4},
        {"number.octal", 5}, {"number.binary", 6}, {"number.float", 7}, {"string", 8},
        {"string.escape", 9}, {"string.link", 10}, {"variable.source", 11}, {"keyword", 12},
    };
    languageGrammars = new grammar_map();
    // Copies the builder without calling it. With a repeated display name, emplace would keep the
    // first entry.
    for (const language_entry& entry : languages) languageGrammars->emplace(entry.display_name, entry.builder);
    plainTextGrammar = build_plain_text_grammar();
    // Exit handlers run in reverse order of registration, so the style map is freed before the
    // language map.
    std::atexit(destroyLanguageGrammars);
    std::atexit(destroyScopeStyles);
}

void destroyLanguageGrammars() {
    delete languageGrammars;
    languageGrammars = nullptr;
}

void destroyScopeStyles() {
    delete scopeStyles;
    scopeStyles = nullptr;
}

std::span<const language_entry> language_table() { return languages; }

void startLanguageGrammars() {
    (void)staticsReady;
    initLexerStatics();
    tokenizer_init();
}

// Names match exactly, case included: "C++" finds its builder, "c++" gives null.
const tokenizer_grammar* languageGrammar(std::string_view displayName) {
    // Comes before the lookup because the builder called below needs a started engine; an unknown
    // name therefore starts it too.
    startLanguageGrammars();
    const auto found = languageGrammars->find(displayName);
    return found != languageGrammars->end() ? found->second() : nullptr;
}
