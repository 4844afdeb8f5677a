/*
 * Checks the lexer from its static tables up to whole documents. The first two tests read a
 * program-wide count of built grammars, so they must run before any test that sets a language. The
 * lexing tests share one path: a language is set by property, Lex styles a MemoryDocument, and the
 * result is read back as style runs per line and as lineState(n), the state line n starts from.
 * PatientLexer takes time out of that path, while OneStepLexer makes it run out at a known point.
 * The last tests pin the dump helpers, among them styleRuns, which the lexing tests compare with.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "highlight/grammars/grammar_builders.h"
#include "highlight/grammars/grammar_table.h"
#include "highlight/lexer/custom_lexer.h"
#include "highlight/lexer/dump_format.h"
#include "highlight/lexer/lexer_owner.h"
#include "highlight/lexer/lexer_statics.h"
#include "highlight/lexer/memory_document.h"
#include "highlight/lexer/plain_text_grammar.h"
#include "tests/highlight/support/stepping_clock.h"

namespace {

using Scintilla::CustomLexer;

constexpr const char* language = CustomLexer::languageProperty;

// A lexer without the per-line time budget, so that a slow sanitizer build
// under load still gives the exact styles; the budget has its own test.
struct PatientLexer : CustomLexer {
    PatientLexer() {
        tokenizer_limits limits;
        // Only the clock is put out of reach. The limits left at their defaults still apply, so a
        // line of 20003 bytes stays plain in this lexer too.
        limits.time_budget_seconds = 1e9;
        setLimits(limits);
    }
};

// Runs before any lexer exists in this program: only the static data is
// there, with every language named and none of their grammars built.
TEST(LexerStatics, StyleMapAndPlainTextExistBeforeAnyLexer) {
    ASSERT_NE(scopeStyles, nullptr);
    EXPECT_EQ(scopeStyles->size(), 12u);
    // The map holds this dotted key whole, yet styleOfToken cuts a token at its first '.', so the
    // same text passed as a token gives 0 in the cases below.
    EXPECT_EQ(scopeStyles->at("variable.source"), 11);
    EXPECT_EQ(plainTextGrammar, build_plain_text_grammar());
    EXPECT_EQ(languageGrammars->size(), 48u);
    EXPECT_EQ(grammars_made_from_tables(), 0u);
}

// The window's first note, in whatever language, waits for no grammar but
// its own. Runs before any other test of this program sets a language.
TEST(LexerStatics, AGrammarIsBuiltWhenItsLanguageIsFirstSet) {
    CustomLexer lexer;
    EXPECT_EQ(grammars_made_from_tables(), 0u);
    lexer.PropertySet(language, "Plain Text");
    // The plain text grammar is not made from tables, so setting it leaves the count at 0.
    EXPECT_EQ(grammars_made_from_tables(), 0u);
    lexer.PropertySet(language, "Clojure");
    EXPECT_EQ(grammars_made_from_tables(), 1u);
    EXPECT_EQ(lexer.currentGrammar(), build_clojure_grammar());
    lexer.PropertySet(language, "Pascal");
    lexer.PropertySet(language, "Clojure");
    CustomLexer another;
    another.PropertySet(language, "Clojure");
    // Still 1: Pascal is not in the table and builds nothing, while the return to Clojure, the
    // second lexer and the direct builder call all get the grammar built first.
    EXPECT_EQ(grammars_made_from_tables(), 1u);
    EXPECT_EQ(another.currentGrammar(), build_clojure_grammar());
}

TEST(LexerStatics, PlainTextGrammar) {
    const tokenizer_grammar* grammar = build_plain_text_grammar();
    // Stops the test here on a wrong count, since the next checks read states[0].
    ASSERT_EQ(grammar->state_count, 1u);
    EXPECT_STREQ(grammar->states[0].name, "root");
    EXPECT_EQ(grammar->states[0].rule_count, 0u);
    EXPECT_STREQ(grammar->default_action.token, "");
}

// Every display name the editor offers finds the grammar its own builder
// returns; a name outside the table finds none.
TEST(LexerStatics, LanguageTableInOrderAndEachNameGivesItsBuildersGrammar) {
    const std::vector<std::string> expected = {
        "Plain Text", "Apex", "Azure CLI", "Batch", "Clojure", "CoffeeScript", "C++", "C#", "CSP", "CSS",
        "Dockerfile", "F#", "Go", "Handlebars", "HTML", "INI", "Java", "JavaScript", "Less", "Lua", "Markdown",
        "Microsoft DAX", "MySQL", "Objective-C", "Perl", "pgSQL", "PHP", "Power Query", "PowerShell", "Pug",
        "Python", "R", "Razor", "Redis", "Redshift", "Ruby", "Rust", "Scratch", "Scheme", "SCSS", "Shell",
        "Solidity", "SQL", "Swift", "TypeScript", "Visual Basic", "XML", "YAML"};
    std::vector<std::string> names;
    for (const language_entry& entry : language_table()) {
        names.push_back(entry.display_name);
        // Comparing pointers works because a builder returns the same grammar at every call; one
        // that built afresh each time would fail. The check after it compares the builder
        // functions themselves, without calling them.
        EXPECT_EQ(languageGrammar(entry.display_name), entry.builder()) << entry.display_name;
        EXPECT_EQ(languageGrammars->at(entry.display_name), entry.builder) << entry.display_name;
    }
    // Comparing vectors fixes the order of the table as well as its names. The map's size is
    // checked too, since the loop would not notice a name that only the map has.
    EXPECT_EQ(names, expected);
    EXPECT_EQ(languageGrammars->size(), 48u);
    EXPECT_EQ(languageGrammar("Plain Text"), plainTextGrammar);
    EXPECT_EQ(languageGrammar("Pascal"), nullptr);
    EXPECT_EQ(languageGrammar("go"), nullptr);
    EXPECT_EQ(languageGrammar(""), nullptr);
}

struct StyleCase {
    const char* token;
    int style;
};

class TokenStyles : public ::testing::TestWithParam<StyleCase> {};

// Only the class before the first '.' is looked up.
TEST_P(TokenStyles, ByClass) { EXPECT_EQ(CustomLexer::styleOfToken(GetParam().token), GetParam().style); }

// The last cases pin the edges: "variable.source" is looked up as "variable", ".comment" as an
// empty class, and "keywords" does not match "keyword" by its prefix. These give 0, the style
// plain text gets.
INSTANTIATE_TEST_SUITE_P(Cases, TokenStyles,
                         ::testing::Values(StyleCase{"keyword.if", 12}, StyleCase{"keyword", 12},
                                           StyleCase{"comment.doc", 1}, StyleCase{"number.float", 3},
                                           StyleCase{"number.hex", 3}, StyleCase{"string.escape", 8},
                                           StyleCase{"string", 8}, StyleCase{"variable.source", 0},
                                           StyleCase{"identifier", 0}, StyleCase{"@brackets", 0},
                                           StyleCase{"", 0}, StyleCase{".comment", 0},
                                           StyleCase{"keywords", 0}));

TEST(TokenStyles, DotSoughtOnlyInTheFirst256Bytes) {
    const std::string late = "comment" + std::string(250, 'x') + ".doc";
    EXPECT_EQ(CustomLexer::styleOfToken(late.c_str()), 0);
}

TEST(CustomLexer, FixedAnswers) {
    CustomLexer lexer;
    EXPECT_STREQ(lexer.GetName(), "CustomLexer");
    EXPECT_EQ(lexer.Version(), 0);
    EXPECT_STREQ(lexer.PropertyGet(language), "");
    EXPECT_EQ(lexer.PrivateCall(0, nullptr), nullptr);
    EXPECT_STREQ(lexer.lineState(0), "root");
}

TEST(CustomLexer, LanguageProperty) {
    CustomLexer lexer;
    EXPECT_EQ(lexer.currentGrammar(), plainTextGrammar);
    EXPECT_EQ(lexer.PropertySet(language, "Go"), 0);
    EXPECT_EQ(lexer.currentGrammar(), build_go_grammar());
    // An unknown property answers -1 and leaves the grammar alone. An unknown language, below,
    // answers 0 and falls back to plain text instead of keeping Go.
    EXPECT_EQ(lexer.PropertySet("fold", "1"), -1);
    EXPECT_EQ(lexer.currentGrammar(), build_go_grammar());
    EXPECT_EQ(lexer.PropertySet(language, "Pascal"), 0);
    EXPECT_EQ(lexer.currentGrammar(), plainTextGrammar);
    EXPECT_EQ(lexer.PropertySet(language, "go"), 0);  // names compare exactly
    EXPECT_EQ(lexer.currentGrammar(), plainTextGrammar);
}

TEST(MyCppWrapper, OwnsOneLexer) {
    MyCppWrapper owner;
    Scintilla::ILexer5* lexer = owner.getLexer();
    ASSERT_NE(lexer, nullptr);
    EXPECT_EQ(owner.getLexer(), lexer);
    EXPECT_STREQ(lexer->GetName(), "CustomLexer");
}

TEST(CustomLexer, EmptyDocumentIsOneEmptyLine) {
    CustomLexer lexer;
    MemoryDocument document("");
    lexer.Lex(0, 0, 0, &document);
    EXPECT_STREQ(lexer.lineState(1), "root");
}

TEST(CustomLexer, StylesAsMappedWithEndOfLineBytesLeftAlone) {
    PatientLexer lexer;
    lexer.PropertySet(language, "C++");
    MemoryDocument document("int x = 0x1F; // done\r\n\"s\"");
    lexer.Lex(0, document.Length(), 0, &document);
    // Each run is style*length: "int" is 12*3, " x = " is 0*5, "0x1F" is 3*4, "; " is 0*2 and "//
    // done" is 1*7. That makes 21 bytes, so CR and LF sit at 21 and 22, where -1 means never
    // styled.
    EXPECT_EQ(styleRuns(document.lineStyles(0)), "12*3,0*5,3*4,0*2,1*7");
    EXPECT_EQ(document.styles()[21], -1);  // CR
    EXPECT_EQ(document.styles()[22], -1);  // LF
    EXPECT_EQ(styleRuns(document.lineStyles(1)), "8*3");
}

TEST(CustomLexer, LineStatesCarryAndResume) {
    PatientLexer lexer;
    lexer.PropertySet(language, "C++");
    MemoryDocument document("/* open\nstill */ x\ny");
    lexer.Lex(0, document.Length(), 0, &document);
    EXPECT_STREQ(lexer.lineState(1), "root:comment");
    EXPECT_STREQ(lexer.lineState(2), "root");

    // Line 1 alone continues inside the comment from its stored state.
    MemoryDocument again("/* open\nstill */ x\ny");
    lexer.Lex(static_cast<Sci_PositionU>(again.LineStart(1)), again.LineEnd(1) - again.LineStart(1), 0, &again);
    EXPECT_EQ(styleRuns(again.lineStyles(1)), "1*8,0*2");
    EXPECT_EQ(styleRuns(again.lineStyles(0)), "-1*7");
}

TEST(CustomLexer, LanguageChangeResetsOnlyLineZero) {
    PatientLexer lexer;
    lexer.PropertySet(language, "C++");
    MemoryDocument document("/* a\nb\nc */");
    lexer.Lex(0, document.Length(), 0, &document);
    lexer.PropertySet(language, "Plain Text");
    EXPECT_STREQ(lexer.lineState(0), "root");
    // States of later lines still hold the C++ stack after the change, until lexing writes them
    // again.
    EXPECT_STREQ(lexer.lineState(1), "root:comment");
    EXPECT_STREQ(lexer.lineState(2), "root:comment");
}

TEST(CustomLexer, LineNeverLexedIsABadLineState) {
    CustomLexer lexer;
    MemoryDocument document("a\nb\nc");
    ::testing::internal::CaptureStdout();
    lexer.Lex(static_cast<Sci_PositionU>(document.LineStart(2)), 1, 0, &document);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Bad line state\n");
    EXPECT_EQ(document.styleCalls(), 0);
}

TEST(CustomLexer, LongLineIsPlainAndCarriesItsStartState) {
    PatientLexer lexer;
    lexer.PropertySet(language, "C++");
    const std::string text = "/* a\n" + std::string(20001, 'x') + "*/\nz */ int";
    MemoryDocument document(text);
    lexer.Lex(0, document.Length(), 0, &document);
    EXPECT_EQ(styleRuns(document.lineStyles(1)), "0*20003");
    EXPECT_STREQ(lexer.lineState(2), "root:comment");
    EXPECT_EQ(styleRuns(document.lineStyles(2)), "1*4,0*1,12*3");
}

// A C++ lexer whose clock runs out after one step of every line.
struct OneStepLexer : CustomLexer {
    // The limits hold only the address of this clock, so it is a member and not a local of the
    // constructor.
    testsupport::SteppingClock clock;
    OneStepLexer() {
        PropertySet(language, "C++");
        tokenizer_limits limits;
        limits.clock = &clock;
        // Two steps of the clock, which moves 1/256 s at each read. Both values are exact in
        // binary, so no rounding can shift the point where the budget ends.
        limits.time_budget_seconds = 2.0 / 256;
        setLimits(limits);
    }
};

TEST(CustomLexer, SlowLineStopsPlainAndIsReportedOncePerDocument) {
    OneStepLexer lexer;
    MemoryDocument document("/* a b c\nint x y");
    ::testing::internal::CaptureStderr();
    lexer.Lex(0, document.Length(), 0, &document);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(styleRuns(document.lineStyles(0)), "1*2,0*6");
    EXPECT_STREQ(lexer.lineState(1), "root");  // the comment it opened is dropped with the line
    // Each line gets a budget of its own, so "int" is styled again after the stop above.
    EXPECT_EQ(styleRuns(document.lineStyles(1)), "12*3,0*4");
    EXPECT_THAT(errors, ::testing::HasSubstr("Highlighting stopped early on line 1"));
    EXPECT_THAT(errors, ::testing::Not(::testing::HasSubstr("line 2")));
}

// A second editor view over the same document: an adapter of its own that
// answers the document's identity.
class SecondView final : public Scintilla::IDocument {
public:
    explicit SecondView(MemoryDocument& shown) : shown_(shown) {}
    Sci_Position LineFromPosition(Sci_Position position) const override { return shown_.LineFromPosition(position); }
    Sci_Position Length() const override { return shown_.Length(); }
    Sci_Position LineStart(Sci_Position line) const override { return shown_.LineStart(line); }
    Sci_Position LineEnd(Sci_Position line) const override { return shown_.LineEnd(line); }
    void GetCharRange(char* buffer, Sci_Position position, Sci_Position length) const override {
        shown_.GetCharRange(buffer, position, length);
    }
    void StartStyling(Sci_Position position) override { shown_.StartStyling(position); }
    bool SetStyleFor(Sci_Position length, char style) override { return shown_.SetStyleFor(length, style); }
    // The lexer sees another object but the same identity, which is what lets it know the document
    // again.
    const void* Identity() const override { return shown_.Identity(); }

private:
    // Not owned: the document must outlive the view.
    MemoryDocument& shown_;
};

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    // Moving on by one byte also counts overlapping matches: "aa" occurs twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(CustomLexer, SlowLineIsReportedOncePerDocumentNotPerView) {
    OneStepLexer lexer;
    MemoryDocument first("int x y\nint z w");
    SecondView firstAgain(first);
    MemoryDocument second("int x y");
    ::testing::internal::CaptureStderr();
    lexer.Lex(0, first.Length(), 0, &first);
    // Lexed through the view, then directly once more: three passes over two slow lines may still
    // give one report. The second document gets its own from the same lexer.
    lexer.Lex(0, firstAgain.Length(), 0, &firstAgain);
    lexer.Lex(0, first.Length(), 0, &first);
    const std::string oneDocument = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    lexer.Lex(0, second.Length(), 0, &second);
    const std::string anotherDocument = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(oneDocument, "Highlighting stopped early"), 1u) << oneDocument;
    EXPECT_EQ(occurrences(anotherDocument, "Highlighting stopped early"), 1u) << anotherDocument;
}

struct DumpTextCase {
    std::string text;
    std::string escaped;
};

TEST(DumpFormat, EscapesBytesOutsidePrintableAsciiAndPercent) {
    // A space is escaped too, and '%' itself becomes %25 so that it cannot be taken for the start
    // of an escape. The explicit length 5 keeps the final NUL byte in the string.
    const std::vector<DumpTextCase> cases = {{"root:string.\"", "root:string.\""},
                                             {"a b", "a%20b"},
                                             {"50%", "50%25"},
                                             {std::string("\t\x7F\xC3\xA9\0", 5), "%09%7F%C3%A9%00"},
                                             {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(escapedForDump(c.text), c.escaped) << c.text;
}

TEST(DumpFormat, StyleRuns) {
    EXPECT_EQ(styleRuns({}), "");
    // Runs keep the order of the bytes, and a run of one still carries its count.
    EXPECT_EQ(styleRuns({12, 12, 0, 1, 1, 1}), "12*2,0*1,1*3");
}

}  // namespace
