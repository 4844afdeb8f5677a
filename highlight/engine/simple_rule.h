#pragma once
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "highlight/engine/pattern_form.h"
#include "highlight/engine/regex_layer.h"

// Rules of the simplest shapes, matched without Oniguruma: a run of
// whitespace, one bracket, an identifier, a comment to the line's end. Every
// Oniguruma call has a fixed cost larger than such a match, and these rules
// give most of the tokens of real code.
//
// A simple rule is a sequence of single-character items (a bracket class, an
// escape such as \w or \., '.', or a plain ASCII character), each optionally
// followed by '?', '*' or '+', and maybe a final '$'; capture groups without
// a quantifier may span items, and "(?:...)" may wrap them. Which ASCII bytes an item
// takes is asked of Oniguruma once, when the rule is read, so the items mean
// exactly what they mean to the library. A repeated item must share no byte
// with what can follow it, so taking as many as it can is the only way the
// rest can match: no backtracking is ever needed, and Oniguruma does none
// either (that is checked too, since it counts backtracking as work). A
// well-formed character beyond ASCII is asked of the library once per item
// and remembered; where a repeated item and what can follow it both take
// such a character, or the bytes are not well-formed UTF-8, the match is
// left to the library.
struct simple_rule {
    // The characters beyond ASCII an item was asked about, by code point.
    struct wide_answers;
    struct item {
        std::bitset<128> takes;  // ASCII bytes the item matches
        bool optional = false;   // '?' or '*'
        bool repeated = false;   // '*' or '+'
        bool line_end = false;   // '$': the end of the subject or before a line feed
        bool lazy = false;       // '*?' or '+?': the same match, but the library counts its bytes
    };
    std::vector<item> items;
    // Per item: its pattern and the answers so far (null for '$'). Apart from
    // the items, which the loop over ASCII text reads on every byte.
    std::vector<std::shared_ptr<wide_answers>> wide;
    std::vector<std::pair<uint8_t, uint8_t>> groups;  // per capture group: [first item, end item)
};

inline constexpr size_t simple_rule_most_items = 32;
// Bytes of a lazy run matched here; a longer one is left to the library,
// whose count of it the tokenizer's work bound charges.
inline constexpr size_t simple_rule_lazy_run = 24;

// The rule read from its pattern source, or null when it is not of a simple
// shape.
std::unique_ptr<simple_rule> simple_rule_read(const char* source);
std::unique_ptr<simple_rule> simple_rule_read(const pattern_form& form);

// Whether a piece is an item of one character the matchers here read: a
// class, an escape such as \w or \., '.', or a plain ASCII character.
bool simple_item_piece(const pattern_form& form, const pattern_piece& piece);

// The ASCII bytes such an item (its text) matches, as Oniguruma sees them;
// false when it does not compile.
bool simple_item_takes(const std::string& item, std::bitset<128>& takes);

enum class simple_outcome { matched, none, ask_library };

// The anchored match at text + start, the subject ending at text + end; the
// regions, as the library gives them, in `match` on `matched`. `ask_library`
// where a byte beyond ASCII decides.
simple_outcome simple_rule_match(const simple_rule& rule, const char* text, size_t end, size_t start,
                                 match_buffer& match);

// A run of one character class as a possessive run takes it: as many
// characters as the class takes from a position. Measured here over ASCII
// and well-formed UTF-8 (a lone byte 0x80-0xBF is a character of its own);
// from the first byte beyond ASCII, where the run meets bytes that are not
// well-formed, or the class is not of a simple shape, the rest is the
// library's match of the possessive run at that first byte.
struct run_measure {
    std::unique_ptr<simple_rule> simple;  // null: always the library
    regex_handle* pattern;                // the run, possessive
    std::bitset<128> takes;               // the ASCII bytes the class takes

    run_measure(std::unique_ptr<simple_rule> reader, regex_handle* compiled)
        : simple(std::move(reader)), pattern(compiled) {}
    run_measure(const run_measure&) = delete;
    run_measure& operator=(const run_measure&) = delete;
    ~run_measure() { regex_free(pattern); }
};

// For an atom such as "\w" or "[^}]"; null when it does not compile.
run_measure* run_measure_make(const std::string& atom);

// The rest of run_measure_length, from the first byte beyond ASCII.
size_t run_measure_wide_length(const run_measure& run, const char* text, size_t end, size_t start);

// The bytes the run takes from text + start, the subject ending at text + end.
// Asked at every step for some rules: ASCII is read here, inline.
inline size_t run_measure_length(const run_measure& run, const char* text, size_t end, size_t start) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t pos = start;
    while (pos < end && bytes[pos] < 0x80 && run.takes[bytes[pos]]) ++pos;
    if (pos == end || bytes[pos] < 0x80) return pos - start;
    return pos - start + run_measure_wide_length(run, text, end, pos);
}
