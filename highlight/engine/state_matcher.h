#pragma once
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "highlight/engine/grammar_model.h"

// Finds the first rule of a state that matches at a position.
//
// Every call into Oniguruma has a fixed cost, so by default the rules of a
// state are tried in one call: a pattern made of the rules as ordered
// alternatives, each followed by an empty marker group that names the rule.
// Alternation in Oniguruma is ordered and nothing follows it, so the first
// alternative that matches is the first rule that matches on its own, with
// the same match. Where that pattern fails with a library error (the retry
// budget is shared by the alternatives) the position is matched rule by rule.
//
// Only the rules that can start with the byte at the position, followed by
// the byte after it, take part (first_bytes.h): the others cannot match
// there, so leaving them out keeps the first match the same. Where no rule
// can start so, Oniguruma is not called at all; most bytes of prose and of
// names are such bytes. Rules of the simplest shapes are matched without it
// (simple_rule.h), and so are most others, walked while each answers
// (walked_rule.h), their groups' regions kept where their action reads them. Every call left out is one that matching rule by rule
// makes within the retries a match is charged nothing for, so the work
// charged to a line is the same on both paths.

// Asked before the rule-by-rule matching that follows a library error: a
// call that ran into the retry budget can take the better part of a second,
// and the line's time budget may be spent already.
struct match_time_check {
    bool (*out_of_time)(const void* context);
    const void* context;
};

// Returned instead of a rule when `time_check` said the time was up.
inline constexpr int32_t match_out_of_time = -2;

// Rules left out at a position, bit i for rule i (the first 64 only): each
// is proven to fail there, so the first rule that matches stays the same.
using skipped_rules = uint64_t;
inline bool rule_skipped(skipped_rules skipped, uint32_t rule) { return rule < 64 && ((skipped >> rule) & 1) != 0; }

// Returns the index of the first matching rule, with the rule's own regions in
// `match` (region 0 alone for a walked rule whose action reads no more than
// the match's length), or -1 when none matches. Every call gets the retry limit of
// `limits`; a rule that runs over it counts as not matching and is counted
// there. A combined pattern that runs over it is not counted: the rules are
// then matched one by one, so both paths count alike. Rules in `skipped` are
// not tried, nor charged.
int32_t match_first_rule(const tokenizer_state& state, const char* text, size_t end, size_t start,
                         match_buffer& match, const match_time_check* time_check = nullptr,
                         match_call_limits* limits = nullptr, skipped_rules skipped = 0);

// The same, each rule matched on its own: the reference path.
int32_t match_first_rule_one_by_one(const tokenizer_state& state, const char* text, size_t end, size_t start,
                                    match_buffer& match, match_call_limits* limits = nullptr,
                                    skipped_rules skipped = 0);

// A rule read as literals followed by a run, with what telling where the
// run starts needs: for a scan the tokenizer charges (a scan opening, with
// or without a run) and for a rule whose failure proves it fails further
// along the run (skippable_run).
struct run_rule {
    uint32_t rule;
    uint32_t opening_length;
    const char* opening;
    const run_measure* run;
};

// The state's scan rules, by the first byte of a position where they can
// be charged, in order: those whose opening starts with it, and those whose
// run has no opening and can take it.
struct scan_rule_table {
    std::bitset<256> any;  // the bytes with a rule below: read first, it stays in cache
    std::array<std::vector<run_rule>, 256> by_byte;
};
const scan_rule_table& scan_rules_of(const tokenizer_state& state);

// The state's skippable rules among its first 64, by the first byte of a
// position where a failure can be recorded, in order: those whose opening
// starts with it, and those without one whose run takes it (ASCII only).
struct skip_rule_table {
    // Per ASCII byte, the ASCII bytes at which one of its rules could be
    // left out on the next step: its literals' first or its run's.
    std::array<std::bitset<128>, 128> next_bytes;
    std::array<std::vector<run_rule>, 256> by_byte;
};
const skip_rule_table& skip_rules_of(const tokenizer_state& state);

// Marks in the state the bytes where rule `index` can be recorded as
// failed: its literals' first, or the ASCII bytes its run takes.
void skip_first_bytes_add(tokenizer_state& state, uint32_t index);
inline bool skip_first_byte(const tokenizer_state& state, unsigned char byte) {
    return byte < 128 && ((state.skip_first_bytes[byte >> 6] >> (byte & 63)) & 1) != 0;
}

// Matches a grammar's own case pattern (compiled from `source`) against a
// scrutinee, anchored at its start, without the library where the pattern
// is of a simple shape (simple_rule.h). Case matches are not charged to a
// line's work.
bool match_case_pattern(const regex_handle* pattern, const char* source, const char* text, size_t length,
                        match_buffer& match);

// Drops the combined patterns built for a grammar's states. Only needed
// before a grammar is freed, which only tests do.
void forget_combined_patterns(const tokenizer_grammar* grammar);
