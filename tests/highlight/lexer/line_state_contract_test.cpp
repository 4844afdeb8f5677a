// Lexing from any line with its stored state must give exactly what lexing the
// whole document gives, whatever the line ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "highlight/lexer/custom_lexer.h"
#include "highlight/lexer/dump_format.h"
#include "highlight/lexer/lexer_statics.h"
#include "highlight/lexer/memory_document.h"

namespace {

using Scintilla::CustomLexer;

struct Sample {
    std::string language;
    std::string text;
};

std::string goldenDir() { return std::string(std::getenv("QUILLARIUM_SOURCE_DIR")) + "/tests/highlight/golden/"; }

std::vector<Sample> samples() {
    std::vector<Sample> result;
    std::ifstream index(goldenDir() + "languages.tsv");
    std::string line;
    while (std::getline(index, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        std::ifstream file(goldenDir() + line.substr(tab + 1), std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        result.push_back({line.substr(0, tab), text.str()});
    }
    return result;
}

struct Lexed {
    std::vector<std::vector<int>> styles;  // per line, without line ends
    std::vector<std::string> states;       // state after each line
};

// The first line where two results differ, readably; empty when they agree.
std::string firstDifference(const Lexed& actual, const Lexed& expected) {
    if (actual.styles.size() != expected.styles.size()) return "line counts differ";
    for (size_t line = 0; line < expected.styles.size(); ++line) {
        if (actual.styles[line] != expected.styles[line] || actual.states[line] != expected.states[line]) {
            return "line " + std::to_string(line) + ": " + styleRuns(actual.styles[line]) + " -> " +
                   actual.states[line] + "; expected " + styleRuns(expected.styles[line]) + " -> " +
                   expected.states[line];
        }
    }
    return "";
}

Lexed collect(const CustomLexer& lexer, const MemoryDocument& document) {
    Lexed lexed;
    for (size_t line = 0; line < document.lineCount(); ++line) {
        lexed.styles.push_back(document.lineStyles(line));
        const char* state = lexer.lineState(line + 1);
        lexed.states.push_back(state != nullptr ? state : "(none)");
    }
    return lexed;
}

void lexLine(CustomLexer& lexer, MemoryDocument& document, size_t line) {
    const auto start = document.LineStart(static_cast<Sci_Position>(line));
    lexer.Lex(static_cast<Sci_PositionU>(start), document.LineEnd(static_cast<Sci_Position>(line)) - start, 0,
              &document);
}

std::string withLineEnds(const std::string& text, const std::string& end) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += end;
        } else {
            out += c;
        }
    }
    return out;
}

// Ruby's block tracking never balances on real code, so its stack grows past
// the 1024 bytes of a line state that are read back: the whole-document lex
// carries the cut stack from line to line without its string, and must agree
// with lexing each line from the string.
TEST(LineStateContract, StacksCutAtTheReadLimitAgreeLineByLine) {
    std::string text;
    for (int i = 0; i < 150; ++i) {
        text += i % 3 == 0 ? "items.each do |x| puts \"#{x}\" # note\n" : "def m" + std::to_string(i) + "(a) x = 'q' if a\n";
        if (i % 40 == 39) text += "end\n";
    }
    CustomLexer lexer;
    tokenizer_limits limits;
    limits.time_budget_seconds = 1e9;
    lexer.setLimits(limits);
    lexer.PropertySet(CustomLexer::languageProperty, "Ruby");
    MemoryDocument whole(text);
    lexer.Lex(0, whole.Length(), 0, &whole);
    const Lexed expected = collect(lexer, whole);
    size_t longest = 0;
    for (const std::string& state : expected.states) longest = std::max(longest, state.size());
    ASSERT_GT(longest, 1024u);

    MemoryDocument stepwise(text);
    lexer.PropertySet(CustomLexer::languageProperty, "Ruby");
    for (size_t line = 0; line < stepwise.lineCount(); ++line) lexLine(lexer, stepwise, line);
    EXPECT_EQ(firstDifference(collect(lexer, stepwise), expected), "");
}

TEST(LineStateContract, WholeLineByLineAndCrLfAgree) {
    const auto all = samples();
    ASSERT_EQ(all.size(), 47u);
    for (const Sample& sample : all) {
        SCOPED_TRACE(sample.language);
        CustomLexer lexer;
        tokenizer_limits limits;  // no time budget: a loaded sanitizer build must give exact styles
        limits.time_budget_seconds = 1e9;
        lexer.setLimits(limits);
        lexer.PropertySet(CustomLexer::languageProperty, sample.language.c_str());
        ASSERT_NE(lexer.currentGrammar(), plainTextGrammar);

        MemoryDocument whole(sample.text);
        lexer.Lex(0, whole.Length(), 0, &whole);
        const Lexed expected = collect(lexer, whole);

        // Line by line, first to last, each from the state stored before it.
        MemoryDocument stepwise(sample.text);
        lexer.PropertySet(CustomLexer::languageProperty, sample.language.c_str());
        for (size_t line = 0; line < stepwise.lineCount(); ++line) lexLine(lexer, stepwise, line);
        EXPECT_EQ(firstDifference(collect(lexer, stepwise), expected), "") << "line by line";

        // Any single line again, last to first, from the states now stored.
        MemoryDocument backwards(sample.text);
        for (size_t line = backwards.lineCount(); line-- > 0;) lexLine(lexer, backwards, line);
        Lexed again = collect(lexer, backwards);
        again.states = expected.states;  // states were written by the lines below; compare styles
        EXPECT_EQ(firstDifference(again, expected), "") << "each line alone";

        for (const char* end : {"\r\n", "\r"}) {
            MemoryDocument other(withLineEnds(sample.text, end));
            lexer.PropertySet(CustomLexer::languageProperty, sample.language.c_str());
            lexer.Lex(0, other.Length(), 0, &other);
            EXPECT_EQ(firstDifference(collect(lexer, other), expected), "")
                << "line ends " << (end[1] != '\0' ? "CR LF" : "CR");
        }
    }
}

}  // namespace
