// Every grammar pattern that is matched in a linear rewritten form gives the
// same regions as the pattern as written, at every position of the
// grammar's sample, of its case tables, of generated lines and of long runs
// of the pattern's own characters.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "highlight/engine/pattern_rewrite.h"
#include "highlight/engine/regex_layer.h"
#include "tests/highlight/grammars/grammar_data.h"
#include "tests/highlight/grammars/line_source.h"

namespace {

// The lines of every case of the language's case table.
std::vector<std::string> caseLines(const QString& display_name) {
    std::vector<std::string> lines;
    const QDir folder(QString::fromUtf8(std::getenv("QUILLARIUM_SOURCE_DIR")) + "/tests/highlight/cases");
    for (const QString& file : folder.entryList({"*.json"}, QDir::Files)) {
        QFile in(folder.filePath(file));
        if (!in.open(QIODevice::ReadOnly)) continue;
        const QJsonObject table = QJsonDocument::fromJson(in.readAll()).object();
        // The language is read from inside the table, not from the file name, so several files can
        // add lines for one language and a language with no table gives an empty list.
        if (table["language"].toString() != display_name) continue;
        for (const QJsonValue& c : table["cases"].toArray()) {
            for (const QJsonValue& line : c.toObject()["lines"].toArray()) lines.push_back(line.toString().toStdString());
        }
    }
    return lines;
}

// Runs of the pattern's characters (and digits and a few letters, for its
// classes), in pairs, short and long.
void addRuns(const std::string& pattern, std::vector<std::string>& lines) {
    // The set drops repeated characters, which matters because the lines grow with the square of
    // its size. For the pattern "a+" it holds a and + and eight more from the list below, so 10
    // characters give 100 pairs and 300 lines.
    std::set<char> characters(pattern.begin(), pattern.end());
    for (const char c : std::string("019aeEx _")) characters.insert(c);
    for (const char a : characters) {
        for (const char b : characters) {
            for (const size_t length : {3u, 9u, 40u}) {
                // Whole triples are appended, so a run can pass its length: 40 takes 14 triples
                // and ends at 42. With a = '0' and b = 'x' the 9-byte run is "0x00x00x0"; when a
                // equals b it is one character repeated.
                std::string run;
                while (run.size() < length) run += std::string{a, b, a};
                lines.push_back(run);
            }
        }
    }
}

// Tries both handles at each start and compares the result, the group count and the bounds of each
// group. It stops at the first difference, so the message names the lowest start that differs.
testing::AssertionResult sameEverywhere(const regex_handle* written, const regex_handle* linear,
                                        const std::string& line) {
    match_buffer a;
    match_buffer b;
    // The end of the line counts as a start too, because a pattern can match empty there. An empty
    // line is therefore still tried once, at 0.
    for (size_t start = 0; start <= line.size(); ++start) {
        const bool matchedA = regex_match_into(written, line.data(), line.size(), start, a);
        const bool matchedB = regex_match_into(linear, line.data(), line.size(), start, b);
        // Two misses agree, and the views are read only after a match. The counts must be equal
        // before the loop below uses a's count to index b's arrays.
        bool same = matchedA == matchedB && (!matchedA || a.view.count == b.view.count);
        for (int32_t g = 0; same && matchedA && g < a.view.count; ++g) {
            same = a.view.begin[g] == b.view.begin[g] && a.view.end[g] == b.view.end[g];
        }
        if (!same) return testing::AssertionFailure() << "differs at " << start << " of '" << line << "'";
    }
    return testing::AssertionSuccess();
}

TEST(GrammarRewrites, MatchLikeTheWrittenPatterns) {
    tokenizer_init();
    size_t rewritten = 0;
    for (const grammar_data& data : load_all_grammar_data()) {
        const QString language = data.tables["name"].toString();
        std::vector<std::string> lines = sample_lines(language.toUtf8().constData());
        for (std::string& line : caseLines(language)) lines.push_back(std::move(line));
        LineSource source(data.tables, 12u);
        for (int i = 0; i < 200; ++i) lines.push_back(source.pieces(1 + source.pick(30)));
        for (const QJsonValue& state : data.tables["states"].toArray()) {
            for (const QJsonValue& rule : state.toObject()["rules"].toArray()) {
                const std::string pattern = rule.toObject()["pattern"].toString().toStdString();
                const std::string linear = linear_pattern(pattern);
                // A pattern that comes back unchanged has no second form to compare, and it must
                // not count as rewritten.
                if (linear == pattern) continue;
                ++rewritten;
                SCOPED_TRACE(language.toStdString() + ": " + pattern + " -> " + linear);
                regex_handle* written = regex_compile(pattern.c_str());
                regex_handle* fast = regex_compile(linear.c_str());
                // A fresh copy for each pattern keeps the runs added for one rule from piling up
                // in the lines of the next.
                std::vector<std::string> all = lines;
                addRuns(pattern, all);
                for (const std::string& line : all) ASSERT_TRUE(sameEverywhere(written, fast, line));
                regex_free(written);
                regex_free(fast);
            }
        }
    }
    // Without this the test would also pass if no table were loaded or linear_pattern returned
    // every pattern as it was.
    EXPECT_GT(rewritten, 0u);
}

}  // namespace
