#pragma once
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "highlight/engine/pattern_form.h"
#include "highlight/engine/simple_rule.h"

// Rules too rich for the simple matcher (alternatives, nested and repeated
// groups, intervals, look-ahead) whose action reads only the length of the
// match, matched over ASCII without Oniguruma: a small backtracking walk
// that tries the choices in the library's order (alternatives left to right,
// greedy runs longest first, lazy ones shortest first), so it ends where the
// library's match ends. The library's fixed cost per call is several times
// such a walk over a word.
//
// Read from "^(?:...)": characters, escapes and classes of one character
// (their ASCII bytes asked of the library, as for simple rules), '.',
// capture and plain groups, '|', look-ahead, atomic groups, '?', '*', '+'
// (greedy, lazy or possessive), bounded intervals, '^' and '$'. As in the
// library, '^' holds at the subject's start and after a line feed, but not
// at the subject's end; '$' at the end and before a line feed.
// Refused: back-references, look-behind, named groups, options, anchors
// such as \b, characters beyond ASCII, and a repeated group that can match
// empty (the library ends such loops by rules of its own). Where the
// regions of the capture groups are wanted too, they are kept as the walk
// goes and given back on a return, as the library keeps them; a capture
// group inside a look-ahead or an atomic group, or repeated possessively
// or inside such a repeat, is then refused (what the library keeps of
// those is its own affair).
//
// The walk leaves the match to the library where a byte beyond ASCII is
// read, once it has taken walk_most_steps steps, and once the retries the
// library would count on the same walk pass walk_most_cost. The library
// counts a retry for each return to a saved alternative; the walk counts
// high. A return to a choice it saved counts one, and so do each look-ahead
// or atomic group entered and a match that fails. A choice it left out as
// it could not start with the byte, which the library may save all the
// same, costs what the library could save on it before it fails there
// (unwalked_cost): counted at once where the library tries it first, else
// owed, counted only where the walk comes back past it or fails, and
// forgotten where the walk it sits in (the whole rule, a look-ahead, an
// atomic group) ends with a match. A loop's runs and turns, walked at once,
// count and owe what walking their ops one by one would. So a match the
// walk gives stays within the retries the tokenizer's work bound charges
// nothing for.
struct walked_rule {
    // A loop is a split that passes its runs and turns (below) before it
    // chooses.
    enum class op_kind : uint8_t {
        take, split, loop, jump, line_start, line_end, ahead, not_ahead, atomic, done, group_open, group_close
    };
    struct op {
        op_kind kind;
        // take: the class; split, loop: the choice tried first; jump: where to; ahead, atomic: its start;
        // group_open, group_close: the group's number
        uint16_t a = 0;
        uint16_t b = 0;  // split, loop: the other choice; ahead, atomic: the op after its body
        // For a greedy loop's split: the class of the bytes each of which is
        // one whole turn of the loop, taken with no choice worth saving
        // (runs[run]); none: no_run.
        uint16_t run = no_run;
        // For a loop's split: the bytes each of which makes one whole turn
        // of it along one path the byte alone decides (turns[turn]); none:
        // no_run.
        uint16_t turn = no_run;
        // For a split: what it does at each byte (choices[choice]), and
        // what leaving out its first or its other choice counts.
        uint16_t choice = 0;
        uint16_t a_cost = 0;
        uint16_t b_cost = 0;
    };
    // Per byte, and past the last one at the subject's end: whether a split
    // takes its first choice leaving out the other, the other leaving out
    // the first, or saves the other and takes the first.
    enum class choice : uint8_t { first, other, both };
    static constexpr unsigned subject_end = 0x100;
    using choice_table = std::array<choice, subject_end + 1>;
    std::vector<choice_table> choices;
    static constexpr uint16_t no_run = UINT16_MAX;
    // The ASCII bytes a walk from an op can take first; `any` where it may
    // end or look ahead before it takes one. A choice none of whose bytes
    // stands at the position is not saved: it would only fail there.
    struct starts {
        std::bitset<128> bytes;
        bool any = false;
    };
    std::vector<op> ops;
    std::vector<std::bitset<128>> classes;
    std::vector<starts> starts_of;  // per op
    std::vector<std::bitset<128>> runs;
    // Per run, the most one turn of it counts at once and owes (see Walk).
    std::vector<uint16_t> run_now;
    std::vector<uint16_t> run_owed;
    std::vector<uint16_t> unwalked_cost;  // per op: what a choice of it left out counts
    // A turn walked at once, with what walking its ops one by one would
    // count, owe and save: per byte, whether it is a turn, the counts and
    // the steps from the split back to it, and whether the split saves its
    // other choice. One entry is read per byte.
    struct turn_step {
        uint16_t now = 0;
        uint16_t owed = 0;
        uint16_t steps = 0;
        bool turns = false;
        bool saves = false;
    };
    using turn_table = std::array<turn_step, 128>;
    std::vector<turn_table> turns;
    uint16_t groups = 0;                  // the capture groups kept; 0 where only the length is wanted
};

inline constexpr unsigned walk_most_cost = 96;
inline constexpr unsigned walk_most_steps = 4096;

// The rule read from its pattern, or null when it is not of such a shape.
// With `captures`, the regions of its capture groups are kept as well.
std::unique_ptr<walked_rule> walked_rule_read(const pattern_form& form, bool captures = false);

// The anchored match at text + start, the subject ending at text + end; on
// `matched` the match's length is region 0 of `match`, followed by the
// capture groups' regions where the rule keeps them, as the library gives
// them (-1 for a group that took no part). Where the walk answers,
// `retries` (when given) receives the most retries the library could count
// on the same match.
simple_outcome walked_rule_match(const walked_rule& rule, const char* text, size_t end, size_t start,
                                 match_buffer& match, size_t* retries = nullptr);
