#include "bench/highlight/slow_line_units.h"

#include <QJsonArray>
#include <QJsonValue>
#include <algorithm>
#include <cctype>
#include <set>

namespace {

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

// The text a pattern must start with, as far as it is literal: "^(?:<!--)"
// gives "<!--", "^(?:\/\*)" gives "/*", "^(?:ab*)" gives "a".
std::string literalOpening(const std::string& pattern) {
    const std::string prefix = "^(?:";
    if (pattern.compare(0, prefix.size(), prefix) != 0) return "";
    std::string opening;
    size_t i = prefix.size();
    while (i < pattern.size()) {
        const char c = pattern[i];
        size_t next = i + 1;
        char literal = c;
        if (c == '\\') {
            if (i + 1 >= pattern.size() || std::isalnum(static_cast<unsigned char>(pattern[i + 1]))) break;
            literal = pattern[i + 1];
            next = i + 2;
        } else if (std::string_view("[](){}.*+?|^$").find(c) != std::string_view::npos) {
            break;
        }
        // A quantified character is not part of every match.
        if (next < pattern.size() && std::string_view("*?{").find(pattern[next]) != std::string_view::npos) break;
        opening += literal;
        i = next;
        if (next < pattern.size() && pattern[next] == '+') break;
    }
    return opening;
}

}  // namespace

std::vector<slow_line_unit> slow_line_units(const QJsonObject& tables) {
    std::vector<std::string> patterns = rulePatterns(tables);
    const std::vector<std::string> rules = patterns;
    for (const QJsonValue& state : tables.value("states").toArray()) {
        for (const QJsonValue& rule : state.toObject().value("rules").toArray()) {
            collectPatterns(rule.toObject().value("action").toObject(), patterns);
        }
    }
    std::set<char> punctuation;
    for (const std::string& pattern : patterns) {
        for (const char c : pattern) {
            if (std::ispunct(static_cast<unsigned char>(c))) punctuation.insert(c);
        }
    }
    std::string symbols(punctuation.begin(), punctuation.end());
    symbols += "019aeEx \t";

    std::vector<slow_line_unit> units;
    std::set<std::string> seen;
    const auto add = [&](std::string text, const char* origin) {
        if (!text.empty() && seen.insert(text).second) units.push_back({std::move(text), origin});
    };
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
            add(word.toString().toStdString() + " ", "keyword");
        }
    }
    for (const std::string& pattern : rules) add(literalOpening(pattern), "opening");
    return units;
}

std::string repeated_line(const std::string& unit, size_t length) {
    std::string line(length, ' ');
    for (size_t i = 0; i < length; ++i) line[i] = unit[i % unit.size()];
    return line;
}
