// Highlighting speed, per language: a corpus of about 2 MB lexed whole
// through the editor lexer and the in-memory document; the slowest line of
// the sample itself and the slowest of a set of pathological lines; re-lexing one screen after a keystroke; and the
// time to build each grammar, as the editor builds it when a note of that language is first shown.
//
// usage: highlight_bench [--mb N] [--language NAME] [--line-length N] [--lines-only] [--build-only]
//                        [--rule-by-rule]
//        highlight_bench --corpus FILE --language NAME [--rule-by-rule]
//   --corpus: lex FILE, any text of one's own, as one document and print one
//   JSON line {"language", "bytes", "mb_per_s", "tokens"}: the median of 7
//   whole-document lexes after a warm-up, grammar building untimed.
//   --line-length: length of the pathological lines (default 20000, the
//   longest line the editor tokenizes); --lines-only skips the corpora;
//   --build-only stops after the build times (with --language, of that
//   grammar alone, built first in the process); --rule-by-rule
//   matches each rule on its own instead of one combined pattern per state.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/highlight/corpus.h"
#include "bench/highlight/corpus_timing.h"
#include "bench/highlight/pathological_lines.h"
#include "highlight/engine/line_tokenizer.h"
#include "highlight/engine/state_stack.h"
#include "highlight/lexer/custom_lexer.h"
#include "highlight/lexer/lexer_statics.h"
#include "highlight/lexer/memory_document.h"

namespace {

using steady = std::chrono::steady_clock;

double seconds_since(steady::time_point start) {
    return std::chrono::duration<double>(steady::now() - start).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Whole-corpus throughput: the best of a few full Lex calls.
double lex_whole_mb_per_s(Scintilla::CustomLexer& lexer, Scintilla::IDocument& document, size_t bytes) {
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        const auto start = steady::now();
        lexer.Lex(0, document.Length(), 0, &document);
        best = std::min(best, seconds_since(start));
    }
    return bytes / best / 1e6;
}

struct relex_figures {
    double median_us;
    double max_us;
};

// A keystroke in the middle of the note: one byte typed at the start of a
// line, then the 60 lines from there lexed from their stored states.
relex_figures relex_after_keystroke(Scintilla::CustomLexer& lexer, MemoryDocument& lexed) {
    const size_t lines = lexed.lineCount();
    std::vector<double> times;
    for (int i = 1; i <= 20 && lines > 80; ++i) {
        const size_t line = (lines - 70) * i / 21;
        std::string text = lexed.text();
        text.insert(static_cast<size_t>(lexed.LineStart(line)), 1, 'x');
        MemoryDocument typed(std::move(text));
        const Sci_Position from = typed.LineStart(line);
        const Sci_Position to = typed.LineStart(line + 60);
        const auto start = steady::now();
        lexer.Lex(from, to - from, 0, &typed);
        times.push_back(seconds_since(start) * 1e6);
        // Back to the lexed text, so the next keystroke starts from its states.
        lexer.Lex(from, to - from, 0, &lexed);
    }
    if (times.empty()) return {0, 0};
    return {median(times), *std::max_element(times.begin(), times.end())};
}

struct slow_line {
    double ms = 0;
    std::string name;
    int over_budget = 0;  // lines the time budget cut short
};

void ignore_token(size_t, size_t, const char*, void*) {}

slow_line slowest_pathological_line(const tokenizer_grammar* grammar, const std::vector<pathological_line>& lines,
                                    const tokenizer_limits& limits) {
    slow_line slowest;
    for (const pathological_line& line : lines) {
        state_stack_node* stack = state_stack_initial(grammar);
        const auto start = steady::now();
        const tokenize_outcome outcome = tokenize_line_limited(grammar, &stack, line.text.data(), 0, line.text.size(),
                                                               0, ignore_token, nullptr, limits);
        const double ms = seconds_since(start) * 1e3;
        state_stack_free(stack);
        if (outcome == tokenize_outcome::out_of_time) ++slowest.over_budget;
        if (ms > slowest.ms) {
            slowest.ms = ms;
            slowest.name = line.name;
        }
    }
    return slowest;
}

// The slowest line of the first copy of the sample inside the lexed corpus,
// run from the state the lexer stored for it: the worst realistic line.
double slowest_sample_line_ms(const Scintilla::CustomLexer& lexer, const tokenizer_grammar* grammar,
                              const MemoryDocument& lexed, size_t sample_lines, const tokenizer_limits& limits) {
    double slowest = 0;
    std::vector<char> bytes;
    for (size_t line = 0; line < sample_lines && line + 1 < lexed.lineCount(); ++line) {
        if (lexer.lineState(line) == nullptr) continue;
        const Sci_Position start = lexed.LineStart(line);
        bytes.resize(static_cast<size_t>(lexed.LineEnd(line) - start));
        lexed.GetCharRange(bytes.data(), start, static_cast<Sci_Position>(bytes.size()));
        double best = 1e30;  // best of three, so a preempted run does not count
        for (int run = 0; run < 3; ++run) {
            state_stack_node* copy = state_stack_from_string(lexer.lineState(line));
            const auto begin = steady::now();
            tokenize_line_limited(grammar, &copy, bytes.data(), 0, bytes.size(), 0, ignore_token, nullptr, limits);
            best = std::min(best, seconds_since(begin) * 1e3);
            state_stack_free(copy);
        }
        slowest = std::max(slowest, best);
    }
    return slowest;
}

void count_token(Sci_Position, size_t, size_t, const char*, void* user) { ++*static_cast<size_t*>(user); }

int lex_outside_corpus(const char* path, const std::string& language, const tokenizer_limits& limits) {
    std::string text;
    if (!corpus_timing::read_whole_file(path, text)) {
        std::fprintf(stderr, "highlight_bench: cannot read the corpus %s\n", path);
        return 2;
    }
    Scintilla::CustomLexer lexer;
    if (!languageGrammars->contains(language)) {
        std::fprintf(stderr, "highlight_bench: no grammar for \"%s\"\n", language.c_str());
        return 2;
    }
    lexer.setLimits(limits);
    lexer.PropertySet(Scintilla::CustomLexer::languageProperty, language.c_str());
    MemoryDocument document(text);
    size_t tokens = 0;
    lexer.watchTokens(count_token, &tokens);
    lexer.Lex(0, document.Length(), 0, &document);
    lexer.watchTokens(nullptr, nullptr);
    const double seconds = corpus_timing::median_seconds([&] { lexer.Lex(0, document.Length(), 0, &document); });
    corpus_timing::print_json_line(language, text.size(), seconds, tokens);
    return 0;
}

// Builds each grammar of the table (or the one named) in table order and
// prints the time of each, then of the first lex of its sample, which builds
// the matchers of the states the sample reaches: together, what the editor
// spends when a note of that language is first shown. A grammar shares the
// compiled patterns of those built before it in the process, so a row after
// the first may be cheaper than that language built first.
bool print_build_times(const char* only, const std::vector<language_sample>& samples) {
    auto start = steady::now();
    startLanguageGrammars();
    std::printf("engine start: %.2f ms\n", seconds_since(start) * 1e3);
    double total_ms = 0, worst_ms = 0, worst_first_lex_ms = 0;
    std::string worst, worst_first_lex;
    size_t built = 0;
    for (const language_entry& entry : language_table().subspan(1)) {
        if (only != nullptr && std::strcmp(entry.display_name, only) != 0) continue;
        start = steady::now();
        entry.builder();
        const double ms = seconds_since(start) * 1e3;
        std::printf("build %-14s %8.2f ms", entry.display_name, ms);
        total_ms += ms;
        if (ms > worst_ms) {
            worst_ms = ms;
            worst = entry.display_name;
        }
        ++built;
        const auto sample = std::find_if(samples.begin(), samples.end(),
                                         [&](const language_sample& s) { return s.display_name == entry.display_name; });
        if (sample != samples.end()) {
            Scintilla::CustomLexer lexer;
            lexer.PropertySet(Scintilla::CustomLexer::languageProperty, entry.display_name);
            MemoryDocument document(sample->text);
            start = steady::now();
            lexer.Lex(0, document.Length(), 0, &document);
            const double first_ms = seconds_since(start) * 1e3;
            std::printf("   first lex of its sample (%5.1f KB) %8.2f ms", sample->text.size() / 1e3, first_ms);
            if (first_ms > worst_first_lex_ms) {
                worst_first_lex_ms = first_ms;
                worst_first_lex = entry.display_name;
            }
        }
        std::printf("\n");
    }
    if (built == 0) {
        std::fprintf(stderr, "highlight_bench: no grammar for \"%s\"\n", only);
        return false;
    }
    std::printf("grammars built: %zu, total %.2f ms, worst %s %.2f ms; slowest first sample lex %s %.2f ms\n\n", built,
                total_ms, worst.c_str(), worst_ms, worst_first_lex.c_str(), worst_first_lex_ms);
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    double megabytes = 2;
    const char* only = nullptr;
    size_t line_length = 20000;
    bool lines_only = false;
    bool build_only = false;
    const char* corpus_path = nullptr;
    tokenizer_limits limits;  // the editor's own
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mb") == 0 && i + 1 < argc && std::atof(argv[i + 1]) > 0) {
            megabytes = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--language") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else if (std::strcmp(argv[i], "--line-length") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) >= 16) {
            line_length = static_cast<size_t>(std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--lines-only") == 0) {
            lines_only = true;
        } else if (std::strcmp(argv[i], "--build-only") == 0) {
            build_only = true;
        } else if (std::strcmp(argv[i], "--corpus") == 0 && i + 1 < argc) {
            corpus_path = argv[++i];
        } else if (std::strcmp(argv[i], "--rule-by-rule") == 0) {
            limits.rule_by_rule = true;
        } else {
            std::fprintf(stderr,
                         "usage: highlight_bench [--mb N] [--language NAME] [--line-length N (16 or more)] "
                         "[--lines-only] [--build-only] [--rule-by-rule]\n"
                         "       highlight_bench --corpus FILE --language NAME [--rule-by-rule]\n");
            return 2;
        }
    }
    if (corpus_path != nullptr) {
        if (only == nullptr) {
            std::fprintf(stderr, "highlight_bench: --corpus needs --language NAME\n");
            return 2;
        }
        return lex_outside_corpus(corpus_path, only, limits);
    }
    std::string error;
    const std::vector<language_sample> samples =
        load_samples(QUILLARIUM_SOURCE_DIR "/tests/highlight/golden/languages.tsv", error);
    if (samples.empty()) {
        std::fprintf(stderr, "highlight_bench: %s\n", error.empty() ? "no samples" : error.c_str());
        return 2;
    }

    if (!print_build_times(only, samples)) return 2;
    if (build_only) return 0;
    auto lexer = std::make_unique<Scintilla::CustomLexer>();
    lexer->setLimits(limits);

    const std::vector<pathological_line> hard_lines = pathological_lines(line_length);
    std::printf("%-14s %6s %7s %9s  %-24s %8s  %11s %9s\n", "language", "MB", "MB/s", "line ms", "pathological line",
                "ms", "relex60 med", "max (us)");
    std::vector<double> rates;
    std::string slowest_language;
    double slowest_rate = 1e30, worst_line_ms = 0, worst_sample_line_ms = 0, worst_relex_us = 0;
    for (const language_sample& sample : samples) {
        if (only != nullptr && sample.display_name != only) continue;
        const tokenizer_grammar* grammar = languageGrammar(sample.display_name);
        if (grammar == nullptr) {
            std::fprintf(stderr, "highlight_bench: no grammar for \"%s\"\n", sample.display_name.c_str());
            return 2;
        }
        const std::string corpus =
            lines_only ? std::string() : grow_corpus(sample.text, static_cast<size_t>(megabytes * 1e6), 7);
        MemoryDocument document(corpus);
        lexer->PropertySet(Scintilla::CustomLexer::languageProperty, sample.display_name.c_str());
        const double rate = lines_only ? 0 : lex_whole_mb_per_s(*lexer, document, corpus.size());
        const size_t sample_lines = static_cast<size_t>(std::count(sample.text.begin(), sample.text.end(), '\n')) + 1;
        const double line_ms =
            lines_only ? 0 : slowest_sample_line_ms(*lexer, grammar, document, sample_lines, limits);
        const relex_figures relex = lines_only ? relex_figures{0, 0} : relex_after_keystroke(*lexer, document);
        const slow_line slow = slowest_pathological_line(grammar, hard_lines, limits);
        std::printf("%-14s %6.2f %7.2f %9.3f  %-24s %8.2f  %11.1f %9.1f%s\n", sample.display_name.c_str(),
                    corpus.size() / 1e6, rate, line_ms, slow.name.c_str(), slow.ms, relex.median_us, relex.max_us,
                    slow.over_budget ? (" (" + std::to_string(slow.over_budget) + " cut by the time budget)").c_str()
                                     : "");
        std::fflush(stdout);
        rates.push_back(rate);
        if (rate < slowest_rate) {
            slowest_rate = rate;
            slowest_language = sample.display_name;
        }
        worst_line_ms = std::max(worst_line_ms, slow.ms);
        worst_sample_line_ms = std::max(worst_sample_line_ms, line_ms);
        worst_relex_us = std::max(worst_relex_us, relex.max_us);
    }
    std::printf(
        "\nlanguages: %zu, median %.2f MB/s, slowest %s %.2f MB/s, slowest sample line %.3f ms, "
        "slowest pathological line %.2f ms, relex60 max %.1f us\n",
        rates.size(), median(rates), slowest_language.c_str(), slowest_rate, worst_sample_line_ms, worst_line_ms,
        worst_relex_us);
    return 0;
}
