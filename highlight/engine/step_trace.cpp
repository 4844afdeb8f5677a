/*
 * Prints the steps of a traced tokenizing run and does its rule search. match_first_rule_traced
 * does real matching, and its caller gets the index and the regions left in `match`; the other
 * functions only print. Line text and scrutinees come with a length that is passed as a precision,
 * so they need no terminating NUL.
 */
#include "highlight/engine/step_trace.h"

#include <cstdio>

void trace_line(const char* text, size_t length) { std::printf("Line: %.*s\n", static_cast<int>(length), text); }

void trace_stack_and_pos(const state_stack_node* top, size_t pos) {
    state_stack_print("Line state: ", top);
    std::printf("Pos %lu\n", static_cast<unsigned long>(pos));
}

int32_t match_first_rule_traced(const tokenizer_state& state, const char* line, size_t length, size_t pos,
                                match_buffer& match, match_call_limits* limits, skipped_rules skipped) {
    // The first match ends the search, so order decides between rules. Printed numbers start at 1
    // and count skipped rules: with only rule 0 skipped, the first attempt reads 2/n.
    for (uint32_t i = 0; i < state.rule_count; ++i) {
        if (rule_skipped(skipped, i)) continue;
        const tokenizer_rule& rule = state.rules[i];
        const bool matched = regex_match_into(rule.regex, line, length, pos, match, limits);
        const char* written = rule.written != nullptr ? rule.written : rule.source;
        std::printf("Testing pattern %u/%u: %s\n", i + 1, state.rule_count, written);
        if (matched) {
            std::printf("Pattern %u/%u succeeded: %s\n", i + 1, state.rule_count, written);
            std::printf("Matched: %.*s\n", static_cast<int>(match.length()), line + pos);
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

void trace_no_match() {
    // Standard output is buffered apart from standard error; without the flush this notice could
    // appear ahead of steps printed earlier.
    std::fflush(stdout);
    std::fputs("NO MATCH, using default action\n", stderr);
}

void trace_groups(const match_result& match, const char* text) {
    for (int g = 1; g < match.count; ++g) {
        // A group that took no part begins below zero; it prints as empty, and no pointer is
        // formed from that offset.
        const bool took = match.begin[g] >= 0;
        std::printf("Group `%i`: `%.*s`\n", g, took ? static_cast<int>(match.end[g] - match.begin[g]) : 0,
                    took ? text + match.begin[g] : "");
    }
}

void trace_groups_finished() { std::puts("Finished group matching"); }

void trace_case(uint32_t index, uint32_t count, const char* scrutinee, size_t length) {
    std::printf("Testing case %u/%u, scrutinee: %*.*s\n", index + 1, count, 0, static_cast<int>(length), scrutinee);
}

void trace_token(const char* text, size_t length, const char* token) {
    std::printf("Marked token `%.*s`: `%s`\n", static_cast<int>(length), text, token);
}
