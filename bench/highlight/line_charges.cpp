// What the work bound charges the lines of real files: lexes each file line
// by line as the editor does (the state carried from line to line, lines
// over 20,000 bytes left alone) without the clock, and prints the lines
// the bound stopped, the highest charges with where they are, and the
// slowest line by the thread's processor time.
//
// usage: line_charges --language NAME [--step N] [--budget N] FILE...
//   FILE "-": a list of files on standard input; --step and --budget: the
//   bound's retries charged per step and per line, to try other values.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "highlight/engine/line_tokenizer.h"
#include "highlight/engine/regex_layer.h"
#include "highlight/engine/state_stack.h"
#include "highlight/grammars/grammar_catalog.h"

namespace {

double threadMilliseconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

struct LineFigure {
    std::string where;
    size_t bytes = 0;
    tokenizer_counts counts;
    double ms = 0;
};

void printLine(const char* label, const LineFigure& line) {
    std::printf("%-10s %-60s %6zu bytes %7lu steps %7lu calls %9lu charged %7.3f ms\n", label, line.where.c_str(),
                line.bytes, line.counts.match_steps, line.counts.library_calls, line.counts.charged_retries, line.ms);
}

}  // namespace

int main(int argc, char** argv) {
    std::string language;
    std::vector<std::string> files;
    unsigned long stepRetries = tokenizer_limits{}.step_retries;
    unsigned long budget = tokenizer_limits{}.line_retries;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--language" && i + 1 < argc) {
            language = argv[++i];
        } else if (argument == "--step" && i + 1 < argc) {
            stepRetries = std::stoul(argv[++i]);
        } else if (argument == "--budget" && i + 1 < argc) {
            budget = std::stoul(argv[++i]);
        } else if (argument == "-") {
            for (std::string path; std::getline(std::cin, path);) {
                if (!path.empty()) files.push_back(path);
            }
        } else {
            files.push_back(argument);
        }
    }
    const tokenizer_grammar* grammar = nullptr;
    for (const grammar_catalog_entry& entry : grammar_catalog()) {
        if (language == entry.display_name) grammar = entry.build();
    }
    if (grammar == nullptr || files.empty()) {
        std::fprintf(stderr, "usage: line_charges --language NAME FILE...\n");
        return 2;
    }
    tokenizer_init();
    tokenizer_limits limits;
    limits.time_budget_seconds = 1e9;  // the work bound alone
    limits.step_retries = stepRetries;
    limits.line_retries = budget;
    std::vector<LineFigure> highest;   // the five highest charges
    std::vector<LineFigure> stopped;
    LineFigure slowest;
    size_t lineCount = 0, byteCount = 0;
    for (const std::string& path : files) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream whole;
        whole << in.rdbuf();
        const std::string text = whole.str();
        state_stack_node* stack = state_stack_initial(grammar);
        size_t number = 0;
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            size_t length = end - start;
            if (length > 0 && text[start + length - 1] == '\r') --length;
            ++number;
            LineFigure line{path + ":" + std::to_string(number), length, {}, 0};
            limits.counts = &line.counts;
            // Timed as the best of three runs from the same start state.
            line.ms = 1e30;
            char* startState = state_stack_to_string(stack);
            for (int run = 0; run < 2; ++run) {
                tokenizer_limits untallied = limits;
                untallied.counts = nullptr;
                state_stack_node* again = state_stack_from_string(startState);
                const double before = threadMilliseconds();
                tokenize_line_limited(grammar, &again, text.data(), start, length, 0, nullptr, nullptr, untallied);
                line.ms = std::min(line.ms, threadMilliseconds() - before);
                state_stack_free(again);
            }
            delete[] startState;
            const double before = threadMilliseconds();
            const tokenize_outcome outcome =
                tokenize_line_limited(grammar, &stack, text.data(), start, length, 0, nullptr, nullptr, limits);
            line.ms = std::min(line.ms, threadMilliseconds() - before);
            if (outcome != tokenize_outcome::line_too_long) {
                ++lineCount;
                byteCount += length;
                if (tokenize_stopped_early(outcome)) stopped.push_back(line);
                if (line.ms > slowest.ms) slowest = line;
                highest.push_back(line);
                std::sort(highest.begin(), highest.end(), [](const LineFigure& a, const LineFigure& b) {
                    return a.counts.charged_retries > b.counts.charged_retries;
                });
                if (highest.size() > 5) highest.pop_back();
            }
            start = end + 1;
        }
        state_stack_free(stack);
    }
    std::printf("%s: %zu files, %zu lines, %zu bytes, %zu stopped by the work bound\n", language.c_str(), files.size(),
                lineCount, byteCount, stopped.size());
    for (size_t i = 0; i < stopped.size() && i < 10; ++i) printLine("stopped", stopped[i]);
    for (const LineFigure& line : highest) printLine("highest", line);
    printLine("slowest", slowest);
    return 0;
}
