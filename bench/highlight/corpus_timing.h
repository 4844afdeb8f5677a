#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

// What highlight_bench --corpus and its KSyntaxHighlighting counterpart share,
// so both are timed and reported the same way: one warm-up lex, then the
// median of seven whole-document lexes, as one JSON line.
namespace corpus_timing {

constexpr int timed_runs = 7;

// False when the path does not open or does not read as a file (a folder).
inline bool read_whole_file(const std::string& path, std::string& text) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return false;
    text.clear();
    char chunk[1 << 16];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) text.append(chunk, got);
    const bool ok = std::ferror(in) == 0;
    std::fclose(in);
    return ok;
}

// Runs `lex` once untimed, then timed_runs times; the median in seconds.
template <typename Lex>
double median_seconds(Lex lex) {
    lex();
    std::vector<double> times;
    for (int run = 0; run < timed_runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        lex();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

inline std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

inline void print_json_line(const std::string& language, size_t bytes, double seconds, size_t tokens) {
    const double rate = seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0;
    std::printf("{\"language\":%s,\"bytes\":%zu,\"mb_per_s\":%.2f,\"tokens\":%zu}\n", json_string(language).c_str(),
                bytes, rate, tokens);
}

}  // namespace corpus_timing
