// highlight-dump [--styles] [--trace] [--rule-by-rule] [--no-skips] LANGUAGE FILE
// Lexes FILE ("-" for standard input) as the editor would and prints, for
// each line, its number, the state stored for the next line, and its tokens
// (or, with --styles, the style of every byte). With --rule-by-rule each
// rule is matched on its own, the reference the fast path must agree with;
// with --no-skips no rule is left out where an earlier failure proves it
// fails, to check that proof.
// A test and benchmark tool.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "highlight/lexer/custom_lexer.h"
#include "highlight/lexer/dump_format.h"
#include "highlight/lexer/lexer_statics.h"
#include "highlight/lexer/memory_document.h"

namespace {

const char* const usage = "usage: highlight-dump [--styles] [--trace] [--rule-by-rule] [--no-skips] LANGUAGE FILE";

struct Token {
    size_t offset;
    size_t length;
    std::string token;
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "highlight-dump: %s\n%s\n", message.c_str(), usage);
    std::exit(2);
}

// The whole of the file at `path`, or of standard input for "-". A path
// that opens but does not read as a file (a directory) fails on its first
// read, like one that does not open.
std::string readInput(const std::string& path) {
    FILE* in = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (in == nullptr) fail("cannot read " + path + ": " + std::strerror(errno));
    std::string text;
    char buffer[1 << 16];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, got);
    const bool failed = std::ferror(in) != 0;
    const int error = errno;
    if (in != stdin) std::fclose(in);
    if (failed) fail("cannot read " + path + ": " + std::strerror(error));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    bool styles = false;
    bool trace = false;
    bool ruleByRule = false;
    bool skips = true;
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--styles") {
            styles = true;
        } else if (argument == "--trace") {
            trace = true;
        } else if (argument == "--rule-by-rule") {
            ruleByRule = true;
        } else if (argument == "--no-skips") {
            skips = false;
        } else if (argument.size() > 1 && argument[0] == '-') {
            fail("unknown option " + argument);
        } else {
            arguments.push_back(argument);
        }
    }
    if (arguments.size() != 2) fail("expected a language and a file");

    // Results alone go to standard output; everything the engine prints
    // (its trace included) goes to standard error.
    std::fflush(stdout);
    FILE* results = fdopen(dup(STDOUT_FILENO), "w");
    if (results == nullptr || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) fail("cannot set up the output");

    Scintilla::CustomLexer lexer;
    if (languageGrammars->find(arguments[0]) == languageGrammars->end()) fail("unknown language " + arguments[0]);
    MemoryDocument document(readInput(arguments[1]));
    std::vector<std::vector<Token>> tokens(document.lineCount());
    lexer.PropertySet(Scintilla::CustomLexer::languageProperty, arguments[0].c_str());
    lexer.setTraceFlags(trace ? tokenizer_trace : 0);
    // The same output on every run, however loaded the machine: no per-line
    // time budget here (the length cap stays).
    tokenizer_limits limits;
    limits.time_budget_seconds = std::numeric_limits<double>::infinity();
    limits.rule_by_rule = ruleByRule;
    limits.skip_failed_runs = skips;
    lexer.setLimits(limits);
    lexer.watchTokens(
        [](Sci_Position line, size_t offset, size_t length, const char* token, void* user) {
            (*static_cast<std::vector<std::vector<Token>>*>(user))[static_cast<size_t>(line)].push_back(
                Token{offset, length, token});
        },
        &tokens);
    lexer.Lex(0, document.Length(), 0, &document);

    for (size_t line = 0; line < document.lineCount(); ++line) {
        const char* state = lexer.lineState(line + 1);
        std::string fields = std::to_string(line) + '\t' + escapedForDump(state != nullptr ? state : "") + '\t';
        if (styles) {
            fields += styleRuns(document.lineStyles(line));
        } else {
            for (size_t i = 0; i < tokens[line].size(); ++i) {
                const Token& token = tokens[line][i];
                if (i > 0) fields += ' ';
                fields += std::to_string(token.offset) + ':' + std::to_string(token.length) + ':' + escapedForDump(token.token);
            }
        }
        std::fprintf(results, "%s\n", fields.c_str());
    }
    std::fclose(results);
    return 0;
}
