#pragma once
#include <QJsonObject>
#include <string>
#include <vector>

// The repeated units a search for slow lines tries on one grammar: every
// string of one to three characters over the grammar's punctuation (the
// ASCII punctuation its patterns name), a few digits, letters and blanks;
// every word of its word lists; and the literal opening of each rule's
// pattern.
struct slow_line_unit {
    std::string text;
    const char* origin;  // "characters", "keyword" or "opening"
};

std::vector<slow_line_unit> slow_line_units(const QJsonObject& tables);

// `unit` repeated up to exactly `length` bytes.
std::string repeated_line(const std::string& unit, size_t length);
