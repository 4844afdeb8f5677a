// A search for slow lines: for every grammar, lines made of one repeated
// unit (see slow_line_units.h) are lexed at 1 KB; the slowest go on to 5 KB
// and the slowest of those to 20 KB, the longest line the editor tokenizes.
// Prints the slowest lines of each grammar at 20 KB and the worst overall.
//
// usage: slow_line_search [--language NAME] [--keep N] [--top N] [--clock]
//   --keep: units carried from 1 KB to 5 KB (half of them go on to 20 KB);
//   --top: lines printed per grammar; --clock: the editor's 20 ms clock as
//   well (default: none, as highlight-dump runs; a one-second safety clock
//   keeps the search bounded and its lines show as "clock").
#include <time.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/highlight/slow_line_units.h"
#include "highlight/engine/line_tokenizer.h"
#include "highlight/engine/regex_layer.h"
#include "highlight/engine/state_stack.h"
#include "highlight/grammars/grammar_catalog.h"

namespace {

struct Options {
    std::string language;
    size_t keep = 24;
    size_t top = 3;
    bool clock = false;
};

struct Trial {
    slow_line_unit unit;
    double ms = 0;
    tokenize_outcome outcome = tokenize_outcome::complete;
    tokenizer_counts counts;
};

const char* outcomeName(tokenize_outcome outcome) {
    switch (outcome) {
        case tokenize_outcome::complete: return "complete";
        case tokenize_outcome::line_too_long: return "too long";
        case tokenize_outcome::out_of_time: return "clock";
        case tokenize_outcome::over_work_limit: return "work limit";
    }
    return "?";
}

std::string shown(const slow_line_unit& unit) {
    std::string text = unit.prefix.empty() ? "" : unit.prefix + "|";
    for (const char c : unit.text) {
        if (c == '\t') text += "\\t";
        else if (c == ' ') text += "\u2423";
        else text += c;
    }
    return text;
}

// The thread's own processor time: the machine is shared, and time spent
// waiting for a processor is no time the line took.
double threadMilliseconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

// Best of `runs` lexings of the unit repeated to `length` bytes.
void measure(const tokenizer_grammar* grammar, Trial& trial, size_t length, int runs, const Options& options) {
    const std::string line = unit_line(trial.unit, length);
    tokenizer_limits limits;
    limits.time_budget_seconds = options.clock ? 0.020 : 1.0;
    trial.ms = 1e30;
    for (int run = 0; run < runs; ++run) {
        tokenizer_counts counts;
        limits.counts = &counts;
        state_stack_node* stack = state_stack_initial(grammar);
        const double start = threadMilliseconds();
        trial.outcome = tokenize_line_limited(grammar, &stack, line.data(), 0, line.size(), 0, nullptr, nullptr, limits);
        const double ms = threadMilliseconds() - start;
        state_stack_free(stack);
        trial.ms = std::min(trial.ms, ms);
        trial.counts = counts;
    }
}

void keepSlowest(std::vector<Trial>& trials, size_t count) {
    std::stable_sort(trials.begin(), trials.end(), [](const Trial& a, const Trial& b) { return a.ms > b.ms; });
    if (trials.size() > count) trials.resize(count);
}

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--language" && i + 1 < argc) {
            options.language = argv[++i];
        } else if (argument == "--keep" && i + 1 < argc) {
            options.keep = std::max(2, std::atoi(argv[++i]));
        } else if (argument == "--top" && i + 1 < argc) {
            options.top = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--clock") {
            options.clock = true;
        } else {
            std::fprintf(stderr, "usage: slow_line_search [--language NAME] [--keep N] [--top N] [--clock]\n");
            std::exit(2);
        }
    }
    return options;
}

QJsonObject tablesOf(const char* displayName) {
    const QDir data(QStringLiteral(QUILLARIUM_SOURCE_DIR "/highlight/grammars/data"));
    for (const QString& file : data.entryList({"*.json"}, QDir::Files, QDir::Name)) {
        QFile in(data.filePath(file));
        if (!in.open(QIODevice::ReadOnly)) continue;
        const QJsonObject tables = QJsonDocument::fromJson(in.readAll()).object();
        if (tables.value("name").toString() == QString::fromUtf8(displayName)) return tables;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    tokenizer_init();
    std::printf("%-14s %-10s %-17s %9s %9s %9s  %-10s %7s %7s %5s %9s\n", "language", "unit", "origin", "1 KB ms",
                "5 KB ms", "20 KB ms", "outcome", "steps", "calls", "over", "charged");
    Trial worst;
    std::string worstLanguage;
    for (const grammar_catalog_entry& entry : grammar_catalog()) {
        if (!options.language.empty() && options.language != entry.display_name) continue;
        const tokenizer_grammar* grammar = entry.build();
        std::vector<Trial> trials;
        for (slow_line_unit& unit : slow_line_units(tablesOf(entry.display_name))) {
            trials.push_back(Trial{std::move(unit), 0, tokenize_outcome::complete, {}});
            measure(grammar, trials.back(), 1000, 1, options);
        }
        keepSlowest(trials, options.keep);
        for (Trial& trial : trials) measure(grammar, trial, 5000, 2, options);
        keepSlowest(trials, options.keep / 2);
        std::vector<std::pair<double, double>> earlier;
        for (Trial& trial : trials) {
            const double ms5k = trial.ms;
            Trial small = trial;
            measure(grammar, small, 1000, 3, options);
            measure(grammar, trial, 20000, 3, options);
            earlier.push_back({small.ms, ms5k});
        }
        std::vector<size_t> order(trials.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return trials[a].ms > trials[b].ms; });
        for (size_t k = 0; k < order.size() && k < options.top; ++k) {
            const Trial& trial = trials[order[k]];
            std::printf("%-14s %-10s %-17s %9.2f %9.2f %9.2f  %-10s %7lu %7lu %5u %9lu\n", entry.display_name,
                        shown(trial.unit).c_str(), trial.unit.origin, earlier[order[k]].first,
                        earlier[order[k]].second, trial.ms, outcomeName(trial.outcome), trial.counts.match_steps,
                        trial.counts.library_calls, trial.counts.over_limit_matches, trial.counts.charged_retries);
            if (trial.ms > worst.ms) {
                worst = trial;
                worstLanguage = entry.display_name;
            }
        }
        std::fflush(stdout);
    }
    std::printf("worst line: %s, \"%s\" repeated to 20 KB: %.2f ms (%s)\n", worstLanguage.c_str(),
                shown(worst.unit).c_str(), worst.ms, outcomeName(worst.outcome));
    return 0;
}
