#pragma once
#include <QJsonObject>
#include <string>
#include <vector>

// The repeated units a search for slow lines tries on one grammar: every
// string of one to three characters over the grammar's punctuation (the
// ASCII punctuation its patterns name), a few digits, letters and blanks;
// every word of its word lists; the literal opening of each rule's pattern;
// and text beyond ASCII (Cyrillic, CJK, emoji, accented Latin) on its own
// and after each rule's opening, where the library, not the matcher's ASCII
// shortcuts, sees every character.
struct slow_line_unit {
    std::string text;
    const char* origin;  // "characters", "keyword", "opening", "non-ASCII" or "opening+non-ASCII"
    std::string prefix = {};  // written once, before the repeated text
};

std::vector<slow_line_unit> slow_line_units(const QJsonObject& tables);

// `unit` repeated up to exactly `length` bytes.
std::string repeated_line(const std::string& unit, size_t length);

// The unit's line of `length` bytes: its prefix, then its text repeated.
std::string unit_line(const slow_line_unit& unit, size_t length);
