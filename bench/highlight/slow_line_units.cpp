/*
 * Turns one grammar's JSON tables into a list of distinct short strings, and builds lines of a
 * chosen byte length from them. The patterns are gathered first, because the punctuation found in
 * them becomes the alphabet for the generated strings. Candidates then pass through one filter
 * that drops empty and repeated ones. A unit from that list goes to unit_line, which fills the
 * line through repeated_line.
 */
#include "bench/highlight/slow_line_units.h"

#include "highlight/engine/pattern_rewrite.h"

#include <QJsonArray>
#include <QJsonValue>
#include <algorithm>
#include <cctype>
#include <set>

namespace {

// Recurses through grouped and nested actions; a missing key reads as an empty array or object,
// which ends the descent.
void collectPatterns(const QJsonObject& action, std::vector<std::string>& patterns) {
    for (const QJsonValue& group : action.value("group_actions").toArray()) collectPatterns(group.toObject(), patterns);
    for (const QJsonValue& value : action.value("cases").toArray()) {
        const QJsonObject c = value.toObject();
        if (c.value("pattern").isString()) patterns.push_back(c.value("pattern").toString().toStdString());
        collectPatterns(c.value("action").toObject(), patterns);
    }
}

std::vector<std::string> rulePatterns(const QJsonObject& tables) {
    std::vector<std::string> patterns;
    for (const QJsonValue& state : tables.value("states").toArray()) {
        for (const QJsonValue& rule : state.toObject().value("rules").toArray()) {
            patterns.push_back(rule.toObject().value("pattern").toString().toStdString());
        }
    }
    return patterns;
}

}  // namespace

std::vector<slow_line_unit> slow_line_units(const QJsonObject& tables) {
    std::vector<std::string> patterns = rulePatterns(tables);
    // Copied before case patterns are appended, so openings come from rule patterns alone while
    // punctuation comes from both.
    const std::vector<std::string> rules = patterns;
    for (const QJsonValue& state : tables.value("states").toArray()) {
        for (const QJsonValue& rule : state.toObject().value("rules").toArray()) {
            collectPatterns(rule.toObject().value("action").toObject(), patterns);
        }
    }
    std::set<char> punctuation;
    for (const std::string& pattern : patterns) {
        for (const char c : pattern) {
            // The cast matters: ispunct is undefined for negative values, which UTF-8 bytes can be
            // where char is signed.
            if (std::ispunct(static_cast<unsigned char>(c))) punctuation.insert(c);
        }
    }
    std::string symbols(punctuation.begin(), punctuation.end());
    symbols += "019aeEx \t";

    std::vector<slow_line_unit> units;
    std::set<std::string> seen;
    const auto add = [&](std::string text, const char* origin, std::string prefix = {}) {
        // The NUL keeps prefix "a" with text "bc" apart from "ab" with "c". The first origin to
        // add a string keeps it.
        if (!text.empty() && seen.insert(prefix + '\0' + text).second) {
            units.push_back({std::move(text), origin, std::move(prefix)});
        }
    };
    // Grows with the cube of the alphabet: 20 punctuation marks make 29 symbols and 29 + 841 +
    // 24389 = 25259 units.
    for (const char a : symbols) {
        add(std::string(1, a), "characters");
        for (const char b : symbols) {
            add(std::string{a, b}, "characters");
            for (const char c : symbols) add(std::string{a, b, c}, "characters");
        }
    }
    for (const QJsonValue& list : tables.value("word_lists").toObject()) {
        for (const QJsonValue& word : list.toArray()) {
            add(word.toString().toStdString(), "keyword");
            // Without the blank, "if" repeats as one run, "ififif"; with it, as separate words.
            add(word.toString().toStdString() + " ", "keyword");
        }
    }
    for (const std::string& pattern : rules) add(pattern_literal_opening(pattern), "opening");
    // Two-, three- and four-byte characters, and letters with accents
    // between ASCII ones.
    for (const char* text : {"\u0416\u044f", "\u4e2d\u6587", "\U0001F600", "\u00e9a\u00e0 "}) {
        add(text, "non-ASCII");
        for (const std::string& pattern : rules) {
            const std::string opening = pattern_literal_opening(pattern);
            if (!opening.empty()) add(text, "opening+non-ASCII", opening);
        }
    }
    return units;
}

std::string unit_line(const slow_line_unit& unit, size_t length) {
    // Also keeps the unsigned subtraction below from wrapping.
    if (unit.prefix.size() >= length) return unit.prefix.substr(0, length);
    return unit.prefix + repeated_line(unit.text, length - unit.prefix.size());
}

std::string repeated_line(const std::string& unit, size_t length) {
    std::string line(length, ' ');
    // The unit must not be empty, as its size is the divisor. The last repeat is cut by bytes:
    // "ab" at length 5 gives "ababa".
    for (size_t i = 0; i < length; ++i) line[i] = unit[i % unit.size()];
    return line;
}
