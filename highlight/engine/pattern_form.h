#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "highlight/engine/first_bytes.h"

// A pattern read once (Oniguruma syntax, UTF-8), as the engine's shortcuts
// need to know it: the one reader of pattern text. The first bytes, the
// simple matcher, the linear rewrites, the combined patterns and the skip
// and scan records all read this form, never the text. A grammar reads each
// rule's pattern into it when it is built.
//
// The form is flat: one piece per atom, group opening or closing, `|` or
// anchor, in the order written, each with the quantifiers written after it.
// What the reader does not follow is still a piece (`unknown`), so a reader
// of the form can refuse the pattern at the right place.

enum class piece_kind : uint8_t {
    character,   // a plain character, ASCII or a whole UTF-8 sequence
    escape,      // a backslash and what it takes
    dot,         // '.'
    bracket,     // a bracket class "[...]"
    open,        // a group opening: see group_kind
    close,       // ')'
    bar,         // '|'
    line_start,  // '^'
    line_end,    // '$'
    unknown,     // not followed: a stray quantifier, a class or escape cut short
};

enum class group_kind : uint8_t {
    capture,      // "("
    plain,        // "(?:"
    atomic,       // "(?>"
    ahead,        // "(?="
    not_ahead,    // "(?!"
    behind,       // "(?<="
    not_behind,   // "(?<!"
    named,        // "(?<name>" or "(?'name'"
    comment,      // "(?#...)", its ')' included: no close piece follows
    options,      // "(?i)", "(?m-i)": no close piece follows
    options_group,// "(?i:"
    p_named,      // "(?P..."
    other,        // any other "(?" the reader does not follow
};

enum class repeat_mode : uint8_t { greedy, lazy, possessive };

struct pattern_quantifier {
    char mark;           // '*', '+', '?' or '{'
    repeat_mode mode;    // a '?' or '+' written after the mark
    bool lower_given;    // for '{': "{n" rather than "{,"
    bool upper_given;    // for '{': a bound after the comma
    bool comma;          // for '{': "{n,...}" rather than "{n}"
    uint32_t lower;
    uint32_t upper;
};

struct pattern_piece {
    piece_kind kind;
    group_kind group = group_kind::capture;  // for `open`
    uint32_t begin;                 // the atom's text...
    uint32_t end;                   // ...before its quantifiers
    uint32_t quantifier_end;        // after them
    std::vector<pattern_quantifier> quantifiers;
    // For a character, an escape, '.' or a class: it takes exactly one
    // character, as the rewrites read it (a class or escape of one class,
    // escaped punctuation, a plain character).
    bool one_character = false;
    // The bytes one character of it can start with (byte_classes.h), and
    // whether they are known; for a class, where case counts.
    bool bytes_known = false;
    byte_set bytes;
    byte_set folded;             // the class's bytes where case is ignored
    bool negated = false;        // "[^"
    bool inexact = false;        // a class member read as more bytes than it holds
    bool nested = false;         // a class holding a '[' or "&&"
    bool anchor = false;         // an escape that takes no character ("\b", "\A")
    bool opens_interval = false; // a '{' standing where an interval could not
    int8_t caseless = -1;        // for options: -1 unchanged, 0 off, 1 on
};

struct pattern_form {
    std::string text;
    std::vector<pattern_piece> pieces;
    // Saved alternatives a match may come back to: '|', '?', '*', '+' and
    // '{' outside escapes (inside classes too, which only counts more).
    size_t choice_points = 0;

    std::string_view text_of(const pattern_piece& piece) const {
        return std::string_view(text).substr(piece.begin, piece.end - piece.begin);
    }
    std::string_view quantifier_of(const pattern_piece& piece) const {
        return std::string_view(text).substr(piece.end, piece.quantifier_end - piece.end);
    }
};

pattern_form pattern_read(std::string_view text);

// The characters a one-character piece's text names when it names them all
// (see pattern_form.cpp for which classes do); empty otherwise.
std::string pattern_listed(std::string_view piece);

// The reading kept for the process, shared by every rule with the same text.
const pattern_form* pattern_read_kept(const char* text);
