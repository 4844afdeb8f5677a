#pragma once
#include <string>

#include "highlight/engine/pattern_form.h"

// Equivalent, linear forms of pattern shapes that Oniguruma matches in
// quadratic time. Two greedy runs side by side, the first of a character
// class that the second contains, are searched by the library split by
// split, rescanning the rest of the run after each split:
//
//   X*Y+ -> Y+     X*Y* -> Y*     X+Y+ -> XY+     X+Y* -> XY*
//
// where X and Y match one character each and every character X matches, Y
// matches too ("\d*\d+", "\{+[^}]+"). Both forms match the same texts, and
// every split ends the pair at a place the single run reaches as well, so a
// backtracking matcher, which takes the first way that completes the whole
// pattern, takes the same end (the farthest that lets the rest match) and
// the same captures after it; nothing inside the pair is captured.
//
// The run that remains, and any other greedy run of one character class,
// must stop where what follows it begins when that takes at least one
// character and none of the run's; it then matches the same made lazy
// ("\d+?[eE]") or possessive ("[^}]++\}"). Lazy, Oniguruma counts each
// character it passes as a retry, so a scan that fails is charged as work.
// A run that only literals come before ("^(?:\{[^}]++\}", "^(?:(^\w++)")
// is made possessive instead: it is never given back character by
// character, and the tokenizer charges the text it passes
// (leading_possessive_run), which it can measure without the library.
//
// Returns the pattern with every such pair rewritten, or the pattern itself.
std::string linear_pattern(const std::string& pattern);
std::string linear_pattern(const pattern_form& form);

// The text every match of the pattern starts with, as far as it is literal:
// "^(?:<!--)" gives "<!--", "^(?:\/\*)" gives "/*", "^(?:ab*)" gives "a".
std::string pattern_literal_opening(const std::string& pattern);
std::string pattern_literal_opening(const pattern_form& form);

// Where the pattern holds a greedy run of any character (".*", ".+"): the
// library passes such a run to the line's end without counting retries, and
// looks back from there only at the places where what follows can start, so
// the tokenizer charges it by hand. Returns the pattern's literal opening,
// where such a run can start; empty when the pattern holds no such run or
// has no opening.
std::string uncounted_scan_opening(const std::string& pattern);
std::string uncounted_scan_opening(const pattern_form& form);

// Where the pattern's first run of one character class is possessive and
// only literals come before it, as linear_pattern leaves it: the literals,
// in order, and the run's atom ("\w", "[^}]"). False otherwise.
bool leading_possessive_run(const std::string& pattern, std::string& opening, std::string& atom);
bool leading_possessive_run(const pattern_form& form, std::string& opening, std::string& atom);

// Where a failed match proves the rule fails further on: the pattern is the
// wrapper "^(?:", then literals, "^", unquantified group openings and
// closings, and before the first literal optional one-character atoms ("?",
// "{0,n}") that share no character with what follows them; then a run, "X*"
// or "X+" of one character atom or a repeated group of alternatives that each
// take a fixed sequence of one-character atoms, no two starting alike, one of
// them a lone atom; and after the run nothing that looks before where it is
// tried ("^", "\b", look-behind, back-references) and no alternative to the
// run; and, where there are literals, the run's atom takes their last
// character. Gives the literals and the atom whose characters the run takes
// one at a time (the first lone alternative of a group). False otherwise.
bool skippable_run(const std::string& pattern, std::string& opening, std::string& atom);
bool skippable_run(const pattern_form& form, std::string& opening, std::string& atom);
