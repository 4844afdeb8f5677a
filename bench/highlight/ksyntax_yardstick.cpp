// The yardstick for highlight_bench --corpus: KSyntaxHighlighting run over the
// same file, timed and reported the same way (one warm-up, the median of 7
// whole-document passes, one JSON line). The file is split into lines and
// decoded to UTF-16 before timing, since that is how its editors hold text.
//
// usage: ksyntax_yardstick --corpus FILE --language NAME
#include <KSyntaxHighlighting/AbstractHighlighter>
#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Format>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/State>
#include <KSyntaxHighlighting/Theme>

#include <QString>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/highlight/corpus_timing.h"

namespace {

// Discards the formats and keeps only their number, so a pass costs the highlighting itself plus
// one increment per applyFormat call.
class CountingHighlighter : public KSyntaxHighlighting::AbstractHighlighter {
public:
    size_t tokens = 0;

    // Starts from a fresh State, so each pass repeats the same work. The state returned for one
    // line feeds the next, which lets a multi-line comment or string carry over. tokens is not
    // reset here and grows with each pass.
    void highlightDocument(const std::vector<QString>& lines) {
        KSyntaxHighlighting::State state;
        for (const QString& line : lines) state = highlightLine(line, state);
    }

protected:
    void applyFormat(int, int, const KSyntaxHighlighting::Format&) override { ++tokens; }
};

std::vector<QString> split_lines(const std::string& text) {
    std::vector<QString> lines;
    size_t start = 0;
    // With <= an empty text still gives one empty line, and a text ending in '\n' gives a last
    // empty one. "a\r\nb" gives "a" (end 2, stop 1), then "b" from start 3; start becomes 5, past
    // size 4, and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t stop = end;
        if (stop > start && text[stop - 1] == '\r') --stop;
        lines.push_back(QString::fromUtf8(text.data() + start, static_cast<int>(stop - start)));
        start = end + 1;
    }
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = nullptr;
    const char* language = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--corpus") == 0) path = argv[i + 1];
        if (std::strcmp(argv[i], "--language") == 0) language = argv[i + 1];
    }
    // Options are read in pairs, so exactly two pairs make argc 5; naming one option twice leaves
    // the other null and ends here too.
    if (path == nullptr || language == nullptr || argc != 5) {
        std::fprintf(stderr, "usage: ksyntax_yardstick --corpus FILE --language NAME\n");
        return 2;
    }
    std::string text;
    if (!corpus_timing::read_whole_file(path, text)) {
        std::fprintf(stderr, "ksyntax_yardstick: cannot read the corpus %s\n", path);
        return 2;
    }
    KSyntaxHighlighting::Repository repository;
    const KSyntaxHighlighting::Definition definition = repository.definitionForName(QString::fromUtf8(language));
    if (!definition.isValid()) {
        std::fprintf(stderr, "ksyntax_yardstick: no definition named \"%s\"\n", language);
        return 2;
    }
    CountingHighlighter highlighter;
    highlighter.setDefinition(definition);
    highlighter.setTheme(repository.defaultTheme());
    const std::vector<QString> lines = split_lines(text);
    highlighter.highlightDocument(lines);
    // Taken after the warm-up and before timing: the timed passes add to the same counter, so a
    // later read would count several documents.
    const size_t tokens = highlighter.tokens;
    const double seconds = corpus_timing::median_seconds([&] { highlighter.highlightDocument(lines); });
    // The size is the file's bytes, line ends included, not the UTF-16 length that was
    // highlighted.
    corpus_timing::print_json_line(language, text.size(), seconds, tokens);
    return 0;
}
