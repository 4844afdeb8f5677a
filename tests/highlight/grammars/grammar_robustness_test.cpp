// Every grammar under random and adversarial lines: each line finishes,
// its tokens cover its bytes in order without gaps or overlaps, and the
// stack is never left empty. Lines follow each other through their
// line-state strings, as the editor carries them.
#include <QJsonArray>
#include <QJsonObject>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "highlight/engine/grammar_model.h"
#include "highlight/engine/line_tokenizer.h"
#include "highlight/engine/regex_layer.h"
#include "highlight/engine/state_stack.h"
#include "tests/highlight/grammars/grammar_data.h"
#include "tests/highlight/grammars/line_source.h"
#include "tests/support/fake_clock.h"

namespace {

struct Coverage {
    size_t next = 0;  // where the next token must start
    bool in_order = true;
    size_t first_fault = 0;
};

void record(size_t offset, size_t length, const char*, void* user) {
    auto* coverage = static_cast<Coverage*>(user);
    if (offset != coverage->next && coverage->in_order) {
        coverage->in_order = false;
        coverage->first_fault = offset;
    }
    coverage->next = offset + length;
}

struct LineRunner {
    const tokenizer_grammar* grammar;
    std::string state = "root";
    const tokenizer_limits* limits;

    // Runs one line from the carried state; returns false after a fault.
    testing::AssertionResult run(const std::string& line) {
        state_stack_node* stack = state_stack_from_string(state.c_str());
        if (stack == nullptr) return testing::AssertionFailure() << "line state '" << state << "' gives no stack";
        Coverage coverage;
        const tokenize_outcome outcome =
            tokenize_line_limited(grammar, &stack, line.data(), 0, line.size(), 0, record, &coverage, *limits);
        if (stack == nullptr) return testing::AssertionFailure() << "the stack was left empty";
        char* next = state_stack_to_string(stack);
        state = next;
        delete[] next;
        state_stack_free(stack);
        if (!coverage.in_order) {
            return testing::AssertionFailure()
                   << "a token starts at " << coverage.first_fault << ", not where the one before ended";
        }
        if (outcome == tokenize_outcome::complete && coverage.next != line.size()) {
            return testing::AssertionFailure() << "tokens cover " << coverage.next << " of " << line.size() << " bytes";
        }
        if (outcome != tokenize_outcome::complete && coverage.next > line.size()) {
            return testing::AssertionFailure() << "tokens run past the line";
        }
        return testing::AssertionSuccess();
    }
};

std::string describe(const std::string& line) {
    std::string shown = line.substr(0, 80);
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    }
    return "'" + shown + (line.size() > 80 ? "...'" : "'") + " (" + std::to_string(line.size()) + " bytes)";
}

class GrammarRobustness : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tokenizer_init(); }
};

// Short and medium lines with a clock that never moves: every line must run
// to its end on its own, without the time budget cutting it short.
TEST_F(GrammarRobustness, RandomLinesFinishAndCoverEveryByte) {
    testsupport::FakeClock frozen;
    tokenizer_limits limits;
    limits.clock = &frozen;
    for (const grammar_data& data : load_all_grammar_data()) {
        ASSERT_NE(data.entry, nullptr) << data.file.toStdString();
        SCOPED_TRACE(data.entry->display_name);
        LineSource source(data.tables, 20261212u);
        LineRunner runner{data.entry->build(), "root", &limits};
        for (int i = 0; i < 150; ++i) {
            const std::string line =
                (i % 5 == 4) ? source.bytes(1 + source.pick(200)) : source.pieces(1 + source.pick(40));
            ASSERT_TRUE(runner.run(line)) << "line " << i << " " << describe(line) << " from state " << runner.state;
        }
    }
}

// Long runs of one character, unclosed strings and comments, operator
// soup, deep nesting and lines past the length cap, under the editor's own
// limits.
TEST_F(GrammarRobustness, AdversarialLinesFinishUnderTheEditorsLimits) {
    const tokenizer_limits limits;
    std::vector<std::string> lines;
    for (const char* run : {"{", "(", "[", "<", "\"", "'", "`", "/", "*", "#", "-", "=", "\\", "$", "x", " ", "a1"}) {
        std::string line;
        while (line.size() < 3000) line += run;
        lines.push_back(line);
    }
    lines.push_back("\"" + std::string(5000, 'a'));
    lines.push_back("/*" + std::string(5000, ' '));
    lines.push_back("<!--" + std::string(5000, '-'));
    std::string operators;
    while (operators.size() < 5000) operators += "+-*/%=<>!&|^~?:.";
    lines.push_back(operators);
    lines.push_back(std::string(10000, '(') + std::string(10000, ')'));
    lines.push_back(std::string(10000, '{'));
    lines.push_back(std::string(30000, 'x'));
    lines.push_back(std::string(30000, '"'));
    std::string invalid;
    while (invalid.size() < 4000) invalid += "\xc3\xff\x80\xe2\x82";
    lines.push_back(invalid);

    for (const grammar_data& data : load_all_grammar_data()) {
        ASSERT_NE(data.entry, nullptr) << data.file.toStdString();
        SCOPED_TRACE(data.entry->display_name);
        LineRunner runner{data.entry->build(), "root", &limits};
        for (const std::string& line : lines) {
            ASSERT_TRUE(runner.run(line)) << describe(line) << " from state " << runner.state;
        }
    }
}

}  // namespace
