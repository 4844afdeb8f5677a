#pragma once
#include <QJsonObject>
#include <random>
#include <string>
#include <vector>

// Lines shaped like a grammar's input: its own words and the punctuation
// that opens and closes strings, comments, tags and brackets in most
// languages, or plain random bytes. Deterministic for a seed.
class LineSource {
public:
    LineSource(const QJsonObject& tables, unsigned seed);

    // A line of `count` pieces.
    std::string pieces(size_t count);
    // Any bytes but line ends, invalid UTF-8 and NUL included.
    std::string bytes(size_t count);
    // A random number below bound.
    size_t pick(size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(random_); }

private:
    std::mt19937 random_;
    std::vector<std::string> words_;
};

// The lines of a language's sample under tests/highlight/golden, split where
// the editor splits them (LF, CR LF, lone CR); empty when there is none.
std::vector<std::string> sample_lines(const char* display_name);
