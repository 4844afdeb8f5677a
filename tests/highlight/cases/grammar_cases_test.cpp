// Runs every language's table of highlighting cases (tests/highlight/cases/
// <language>.json) through tokenize_line, line by line from the case's start
// state, and through highlight-dump, which lexes the same lines as the editor
// does. Both must give the expected tokens and line states.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "highlight/engine/line_tokenizer.h"
#include "highlight/engine/state_stack.h"
#include "highlight/lexer/lexer_statics.h"
#include "tests/support/fake_clock.h"

namespace {

// Reads each language's JSON table into Cases and runs them along two paths that both end in an
// Outcome, which compare() then holds against the case. One path calls the tokenizer in this
// process. The other plans batches of cases, runs them through highlight-dump processes, parses
// their output and deals it back out to the cases. Cases are passed on and keyed by pointer, so
// the Table must stay alive and unchanged while results are in use. The environment supplies the
// source directory and the path of the dump program.
struct Token {
    std::string text;
    std::string cls;
    bool operator==(const Token&) const = default;
};
using LineTokens = std::vector<Token>;

struct Case {
    std::string name;
    std::string start = "root";
    std::vector<std::string> lines;
    // Tells a case without "tokens", whose tokens are not compared, from one with an empty list,
    // which demands that no line gives a token.
    bool hasTokens = false;
    std::vector<LineTokens> tokens;
    // Besides switching the end check on, this decides batching: a case that declares no end
    // closes its dump run.
    bool hasEnd = false;
    std::string end;
    bool expectFail = false;
    std::string why;
};

struct Table {
    std::string language;
    std::vector<Case> cases;
};

// What one run produced: the tokens of each line and the state after each.
struct Outcome {
    // Both vectors have one entry per line at the same index. dumpResults relies on this: it
    // checks the index against tokens alone and then reads states with it.
    std::vector<LineTokens> tokens;
    std::vector<std::string> states;
};

// A missing or non-string value becomes an empty string, not an error, so optional keys such as
// "why" need no test of their own.
std::string utf8(const QJsonValue& value) { return value.toString().toStdString(); }

QString casesDir() {
    const char* source = std::getenv("QUILLARIUM_SOURCE_DIR");
    // Without the variable the path is relative, so the tests must then run from the top of the
    // source tree.
    return QString::fromUtf8(source != nullptr ? source : ".") + "/tests/highlight/cases";
}

std::vector<std::string> tableFiles() {
    std::vector<std::string> files;
    // Sorting by name keeps the order of the generated tests the same from run to run. A directory
    // that does not exist gives an empty list.
    for (const QString& name : QDir(casesDir()).entryList({"*.json"}, QDir::Files, QDir::Name)) {
        files.push_back(name.toStdString());
    }
    return files;
}

Table readTable(const std::string& file) {
    QFile in(casesDir() + "/" + QString::fromStdString(file));
    if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot open " + file);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(in.readAll(), &error);
    if (document.isNull()) throw std::runtime_error(file + ": " + error.errorString().toStdString());
    Table table;
    table.language = utf8(document["language"]);
    for (const QJsonValue& entry : document["cases"].toArray()) {
        const QJsonObject object = entry.toObject();
        Case c;
        c.name = utf8(object["name"]);
        // The test for the key preserves the default "root"; reading a missing key directly would
        // overwrite it with an empty string.
        if (object.contains("start")) {
            c.start = utf8(object["start"]);
        }
        for (const QJsonValue& line : object["lines"].toArray()) c.lines.push_back(utf8(line));
        if (object.contains("tokens")) {
            c.hasTokens = true;
            for (const QJsonValue& line : object["tokens"].toArray()) {
                LineTokens tokens;
                for (const QJsonValue& pair : line.toArray()) {
                    tokens.push_back(Token{utf8(pair.toArray()[0]), utf8(pair.toArray()[1])});
                }
                c.tokens.push_back(tokens);
            }
        }
        if (object.contains("end")) {
            c.hasEnd = true;
            c.end = utf8(object["end"]);
        }
        c.expectFail = object["expect_fail"].toBool(false);
        c.why = utf8(object["why"]);
        table.cases.push_back(std::move(c));
    }
    return table;
}

struct Collector {
    // Must point at the same line that is being tokenized, because the callback receives offsets
    // into it and not the text.
    const std::string* line;
    LineTokens tokens;
};

// Called back by tokenize_line_limited for each token, with the Collector passed as user. Offset
// and length count bytes, and substr copies them, so the tokens outlive the line.
void collect(size_t offset, size_t length, const char* token, void* user) {
    auto* collector = static_cast<Collector*>(user);
    collector->tokens.push_back(Token{collector->line->substr(offset, length), token});
}

struct StackDeleter {
    void operator()(state_stack_node* top) const { state_stack_free(top); }
};
using Stack = std::unique_ptr<state_stack_node, StackDeleter>;

std::string stackString(const state_stack_node* top) {
    std::unique_ptr<char[]> text(state_stack_to_string(top));
    return text.get();
}

Outcome runTokenizer(const tokenizer_grammar* grammar, const Case& c) {
    // A clock that stands still: the time budget never cuts a line here.
    const testsupport::FakeClock clock;
    tokenizer_limits limits;
    limits.clock = &clock;
    Outcome outcome;
    // The stack is handed over by address and kept across the loop, so every line begins in the
    // state the line before it left behind.
    state_stack_node* top = state_stack_from_string(c.start.c_str());
    for (const std::string& line : c.lines) {
        Collector collector{&line, {}};
        tokenize_line_limited(grammar, &top, line.data(), 0, line.size(), 0, collect, &collector, limits);
        outcome.tokens.push_back(std::move(collector.tokens));
        outcome.states.push_back(stackString(top));
    }
    // Ownership is taken only after the last line. The tokenizer can change top through the
    // pointer it gets, and an owner set up before the loop would then free a stale node.
    Stack release(top);
    return outcome;
}

// highlight-dump writes bytes outside 0x21-0x7E, and '%', as %XX.
std::string unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Two more characters must follow the sign: "%20" becomes a space, while a "%2" at the
        // very end is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    // getline reports no empty part after a final separator. Adding it keeps an empty last field,
    // so "3<TAB>root<TAB>" splits into three fields, the third empty. An empty text still gives no
    // parts.
    if (!text.empty() && text.back() == separator) parts.emplace_back();
    return parts;
}

// Parses "n<TAB>state<TAB>start:length:class ..." lines back into tokens.
Outcome parseDump(const std::string& output, const std::vector<std::string>& lines) {
    Outcome outcome;
    for (const std::string& row : split(output, '\n')) {
        // Output that ends in a newline splits into a last, empty row, which would otherwise count
        // as one more line.
        if (row.empty()) continue;
        const std::vector<std::string> fields = split(row, '\t');
        // Rows are matched to lines by their order; the number in the first field is not read.
        const size_t index = outcome.tokens.size();
        outcome.states.push_back(fields.size() > 1 ? unescaped(fields[1]) : "?");
        LineTokens tokens;
        if (fields.size() > 2 && !fields[2].empty()) {
            for (const std::string& item : split(fields[2], ' ')) {
                // For "4:2:word" the colons are at 1 and 3, which gives offset 4, length 2 and the
                // class "word". Everything after the second colon belongs to the class, further
                // colons included.
                const size_t first = item.find(':');
                const size_t second = item.find(':', first + 1);
                const size_t offset = std::stoul(item.substr(0, first));
                const size_t length = std::stoul(item.substr(first + 1, second - first - 1));
                // A row beyond the known lines is cut from an empty string. An offset past the end
                // of the line yields "?" instead of the exception substr would throw, so it shows
                // up as a readable difference.
                const std::string& line = index < lines.size() ? lines[index] : std::string();
                tokens.push_back(Token{offset <= line.size() ? line.substr(offset, length) : "?",
                                       unescaped(item.substr(second + 1))});
            }
        }
        outcome.tokens.push_back(std::move(tokens));
    }
    return outcome;
}

std::string describe(const LineTokens& tokens) {
    std::string out;
    for (const Token& token : tokens) {
        if (!out.empty()) out += ' ';
        out += "[\"" + token.text + "\" " + (token.cls.empty() ? "\"\"" : token.cls) + "]";
    }
    return out.empty() ? "(none)" : out;
}

// An empty string when the outcome meets the case, else a readable diff.
std::string compare(const Case& c, const Outcome& got) {
    std::ostringstream diff;
    if (c.hasTokens) {
        for (size_t i = 0; i < c.lines.size(); ++i) {
            // A line missing on either side counts as a line without tokens, so output that stops
            // early is reported as a difference wherever tokens were expected.
            const LineTokens expected = i < c.tokens.size() ? c.tokens[i] : LineTokens{};
            const LineTokens actual = i < got.tokens.size() ? got.tokens[i] : LineTokens{};
            if (expected == actual) continue;
            size_t first = 0;
            while (first < expected.size() && first < actual.size() && expected[first] == actual[first]) ++first;
            // When one list is the beginning of the other, first equals the length of the shorter
            // one.
            diff << "  line " << i << " \"" << c.lines[i] << "\", first difference at token " << first << "\n"
                 << "    expected: " << describe(expected) << "\n"
                 << "    actual:   " << describe(actual) << "\n";
        }
    }
    const std::string endState = got.states.empty() ? "?" : got.states.back();
    if (c.hasEnd && endState != c.end) {
        diff << "  end state: expected \"" << c.end << "\", actual \"" << endState << "\"\n";
    }
    return diff.str();
}

class GrammarCases : public ::testing::TestWithParam<std::string> {};

QString dumpProgram() {
    const char* path = std::getenv("HIGHLIGHT_DUMP");
    return path != nullptr ? QString::fromUtf8(path) : QString();
}

// One highlight-dump run over consecutive cases. highlight-dump starts at
// "root", so a run holds only cases that start there, and a case that ends
// elsewhere closes its run.
struct DumpRun {
    std::vector<const Case*> cases;
    std::vector<std::string> lines;
    std::string error;
    Outcome outcome;
};

// With cases A ending in "root", B ending in "string" and C, the runs are {A, B} and {C}: B may
// follow A, but C must not start in B's state. With oneCasePerRun each case gets a run of its own.
std::vector<DumpRun> planRuns(const std::vector<const Case*>& cases, bool oneCasePerRun) {
    std::vector<DumpRun> runs;
    bool open = false;
    for (const Case* c : cases) {
        if (!open) runs.emplace_back();
        runs.back().cases.push_back(c);
        runs.back().lines.insert(runs.back().lines.end(), c->lines.begin(), c->lines.end());
        // This goes by the end the table declares, since nothing has run yet. If a case really
        // ends elsewhere, the cases after it in the run start wrongly, which is what the second,
        // separate pass in the test makes up for.
        open = !oneCasePerRun && c->hasEnd && c->end == "root";
    }
    return runs;
}

void execute(const Table& table, std::vector<DumpRun>& runs) {
    QTemporaryDir dir;
    constexpr size_t parallel = 4;
    // Starts up to four processes, then waits for all of them before the next group: ten runs go
    // as 4, 4 and 2.
    for (size_t first = 0; first < runs.size(); first += parallel) {
        std::vector<std::unique_ptr<QProcess>> processes;
        for (size_t i = first; i < runs.size() && i < first + parallel; ++i) {
            const QString path = dir.filePath(QString::number(i));
            QFile file(path);
            std::string text;
            // Newlines go between lines and not after the last, so joining the cases adds no empty
            // line that would shift the rows.
            for (size_t n = 0; n < runs[i].lines.size(); ++n) text += (n > 0 ? "\n" : "") + runs[i].lines[n];
            if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) < 0) {
                throw std::runtime_error("cannot write a case file");
            }
            // Closing flushes the buffered text; the process started below might otherwise read an
            // incomplete file.
            file.close();
            processes.push_back(std::make_unique<QProcess>());
            processes.back()->start(dumpProgram(), {QString::fromStdString(table.language), path});
        }
        for (size_t i = first; i < runs.size() && i < first + parallel; ++i) {
            QProcess& process = *processes[i - first];
            // Waits up to two minutes. A program that cannot be started also ends up here as an
            // error of the run, which every case in it then inherits.
            if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
                process.exitCode() != 0) {
                runs[i].error = "highlight-dump failed: " + process.readAllStandardError().toStdString();
            } else {
                runs[i].outcome = parseDump(process.readAllStandardOutput().toStdString(), runs[i].lines);
            }
        }
    }
}

// The dump's outcome for each case, keyed by the case; an error text instead
// when the program failed.
struct DumpResult {
    Outcome outcome;
    std::string error;
};

std::map<const Case*, DumpResult> dumpResults(const Table& table, const std::vector<const Case*>& cases,
                                              bool oneCasePerRun) {
    std::vector<DumpRun> runs = planRuns(cases, oneCasePerRun);
    execute(table, runs);
    std::map<const Case*, DumpResult> results;
    for (const DumpRun& run : runs) {
        // Counts on across all cases of the run: if the first has two lines and the second three,
        // they take rows 0-1 and 2-4.
        size_t line = 0;
        for (const Case* c : run.cases) {
            // Creates the entry even when the run failed, so the error text reaches the case
            // although there are no rows to copy.
            DumpResult& result = results[c];
            result.error = run.error;
            for (size_t n = 0; n < c->lines.size() && line < run.outcome.tokens.size(); ++n, ++line) {
                result.outcome.tokens.push_back(run.outcome.tokens[line]);
                result.outcome.states.push_back(run.outcome.states[line]);
            }
        }
    }
    return results;
}

TEST_P(GrammarCases, MatchTheirTable) {
    const Table table = readTable(GetParam());
    const tokenizer_grammar* grammar = languageGrammar(table.language);
    ASSERT_NE(grammar, nullptr) << "no language \"" << table.language << "\" in the language table";

    std::vector<const Case*> viaDump;
    for (const Case& c : table.cases) {
        // Cases with another start state are checked by the direct path alone, as the dump cannot
        // begin there.
        if (c.start == "root") viaDump.push_back(&c);
    }
    ASSERT_FALSE(dumpProgram().isEmpty()) << "HIGHLIGHT_DUMP names no program";
    std::map<const Case*, DumpResult> dumped = dumpResults(table, viaDump, false);
    // A case that fails inside a shared run may only inherit a wrong state:
    // such cases run again each on its own.
    std::vector<const Case*> alone;
    for (const Case* c : viaDump) {
        if (!dumped[c].error.empty() || !compare(*c, dumped[c].outcome).empty()) alone.push_back(c);
    }
    // The result of the separate run replaces the shared one, whether it is better or not, so what
    // is reported below never stems from a neighbouring case.
    for (auto& [c, result] : dumpResults(table, alone, true)) dumped[c] = std::move(result);

    for (const Case& c : table.cases) {
        std::string failures;
        const std::string direct = compare(c, runTokenizer(grammar, c));
        if (!direct.empty()) failures += " tokenize_line:\n" + direct;
        // Finds nothing for cases that do not start at "root"; they have no dump result to
        // compare.
        if (auto found = dumped.find(&c); found != dumped.end()) {
            if (!found->second.error.empty()) {
                failures += " " + found->second.error + "\n";
            } else if (const std::string diff = compare(c, found->second.outcome); !diff.empty()) {
                failures += " highlight-dump:\n" + diff;
            }
        }
        const std::string title = table.language + " / " + c.name;
        // A marked case cannot fail the test in either direction: a remaining difference is
        // printed as known, and an unexpected pass as a note that the mark can go.
        if (c.expectFail) {
            if (failures.empty()) {
                std::printf("[ note ] %s passes now although marked expect_fail (%s)\n", title.c_str(),
                            c.why.c_str());
            } else {
                std::printf("[ known ] %s: %s\n%s", title.c_str(), c.why.c_str(), failures.c_str());
            }
            continue;
        }
        EXPECT_TRUE(failures.empty()) << title << (c.why.empty() ? "" : " (" + c.why + ")") << "\n" << failures;
    }
}

INSTANTIATE_TEST_SUITE_P(AllLanguages, GrammarCases, ::testing::ValuesIn(tableFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // Cuts the name at the first dot, since GoogleTest does not accept
                             // one in a parameter name.
                             return info.param.substr(0, info.param.find('.'));
                         });

TEST(GrammarCaseTables, CoverEveryLanguageOfTheTable) {
    std::vector<std::string> covered;
    // Coverage goes by the "language" value inside each table, not by the file's name.
    for (const std::string& file : tableFiles()) covered.push_back(readTable(file).language);
    for (const language_entry& entry : language_table()) {
        if (std::string(entry.display_name) == "Plain Text") continue;
        EXPECT_NE(std::find(covered.begin(), covered.end(), entry.display_name), covered.end())
            << "no case table for " << entry.display_name;
    }
}

}  // namespace
