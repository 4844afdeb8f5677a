#pragma once
#include <cstddef>
#include <cstdint>

#include "highlight/engine/grammar_model.h"
#include "highlight/engine/regex_layer.h"
#include "highlight/engine/state_matcher.h"
#include "highlight/engine/state_stack.h"

// What the tokenizer's trace prints of a line, step by step, on standard
// output (the default action's notice on standard error): a reader follows
// which rule matched where, and which case chose the action.

void trace_line(const char* text, size_t length);
void trace_stack_and_pos(const state_stack_node* top, size_t pos);

// The trace path's matching: each rule not in `skipped` tried on its own and
// every attempt printed, charged as on the rule-by-rule path. The first
// rule that matches, with its regions in `match`, or -1.
int32_t match_first_rule_traced(const tokenizer_state& state, const char* line, size_t length, size_t pos,
                                match_buffer& match, match_call_limits* limits, skipped_rules skipped);

void trace_no_match();
// The match's capture groups, `text` being where it matched.
void trace_groups(const match_result& match, const char* text);
void trace_groups_finished();
void trace_case(uint32_t index, uint32_t count, const char* scrutinee, size_t length);
void trace_token(const char* text, size_t length, const char* token);
