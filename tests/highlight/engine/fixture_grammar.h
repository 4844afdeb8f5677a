#pragma once
#include <deque>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "highlight/engine/grammar_model.h"
#include "highlight/engine/line_tokenizer.h"
#include "highlight/engine/simple_rule.h"

// Small hand-made grammars for engine tests, built the way the generated
// builders fill their records.
namespace fixture {

tokenizer_action token(const char* token, const char* next = nullptr);
tokenizer_action switchTo(const char* token, const char* name);
tokenizer_action noToken(const char* next = nullptr);
tokenizer_action substituted(tokenizer_action action);

class Grammar {
public:
    Grammar();
    ~Grammar();
    Grammar(const Grammar&) = delete;
    Grammar& operator=(const Grammar&) = delete;

    tokenizer_action groups(std::initializer_list<tokenizer_action> actions);
    tokenizer_action cases(std::initializer_list<tokenizer_case> cases);
    tokenizer_case when(int selector, const char* pattern, tokenizer_action action, bool negate = false);
    tokenizer_case whenSubstituted(int selector, const char* pattern, tokenizer_action action);
    tokenizer_case whenPredicate(int selector, case_predicate predicate, tokenizer_action action, bool negate = false);
    Grammar& state(const char* name, std::initializer_list<std::pair<const char*, tokenizer_action>> rules);
    // Measures the leading possessive runs of the rules so far, as a grammar
    // built from its table does, for the charge of the text they pass.
    Grammar& measureRuns();
    // Reads which rules of the states so far a failure lets later steps
    // skip, as a grammar built from its table does.
    Grammar& skipFailedRuns();
    // The finished grammar; call after the last state.
    const tokenizer_grammar* get(tokenizer_action defaultAction = token(""));

private:
    regex_handle* compile(const char* pattern);

    std::deque<std::vector<tokenizer_action>> actionLists;
    std::deque<std::vector<tokenizer_case>> caseLists;
    std::deque<std::vector<tokenizer_rule>> ruleLists;
    std::vector<tokenizer_state> states;
    std::vector<regex_handle*> compiled;
    std::deque<std::string> openings;
    tokenizer_grammar grammar{};
};

struct LineResult {
    std::string tokens;  // "offset:length:token" separated by blanks
    std::string state;   // the line-state string after the line
    tokenize_outcome outcome;
};

// The engine's limits without the per-line time budget, so that a loaded
// sanitizer build gives the same tokens as an idle one; tests of the budget
// pass their own clock.
tokenizer_limits untimed();

LineResult run(const tokenizer_grammar* grammar, const std::string& startState, const std::string& line,
               const tokenizer_limits& limits = untimed());

// A root state whose first rule runs out of Oniguruma's retry budget on
// retryBudgetLine() (two ways to match every '.'), then "slash" and "dots".
void addRetryBudgetRoot(Grammar& grammar);
std::string retryBudgetLine();

// Runs lines one after another, each from the state the previous one left.
LineResult runLines(const tokenizer_grammar* grammar, const std::vector<std::string>& lines);

}  // namespace fixture
