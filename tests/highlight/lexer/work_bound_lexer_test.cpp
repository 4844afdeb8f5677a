// Lines that once froze the editor for most of a second, in the real
// grammars: without any clock the work bound stops them (or a linear form of
// the pattern, or leaving out rules that failed along the run, finishes
// them), the rest of the line is plain, the next line starts from the
// stopped line's start state, and the stop is reported.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "highlight/lexer/custom_lexer.h"
#include "highlight/lexer/dump_format.h"
#include "highlight/lexer/memory_document.h"

namespace {

using Scintilla::CustomLexer;

struct AdversarialLine {
    const char* name;
    const char* language;
    std::string line;
    const char* styles;  // of the long line
    bool stopped;
};

class WorkBoundInTheGrammars : public ::testing::TestWithParam<AdversarialLine> {};

TEST_P(WorkBoundInTheGrammars, StopsTheSameWayOnEveryMachine) {
    const AdversarialLine& c = GetParam();
    CustomLexer lexer;
    tokenizer_limits limits;
    limits.time_budget_seconds = 1e9;  // no clock: the bound alone
    lexer.setLimits(limits);
    lexer.PropertySet(CustomLexer::languageProperty, c.language);
    MemoryDocument document(c.line + "\nx");
    ::testing::internal::CaptureStderr();
    lexer.Lex(0, document.Length(), 0, &document);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(styleRuns(document.lineStyles(0)), c.styles);
    EXPECT_STREQ(lexer.lineState(1), "root");
    EXPECT_EQ(errors.find("Highlighting stopped early on line 1") != std::string::npos, c.stopped) << errors;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, WorkBoundInTheGrammars,
    ::testing::Values(AdversarialLine{"IniLetters", "INI", std::string(20000, 'a'), "0*20000", false},
                      AdversarialLine{"YamlQuotes", "YAML", std::string(20000, '"'), "8*12,0*19988", true},
                      AdversarialLine{"MarkdownSpaces", "Markdown", std::string(20000, ' '), "0*20000", false},
                      AdversarialLine{"MarkdownBraces", "Markdown", std::string(20000, '{'), "0*20000", false},
                      AdversarialLine{"CppDigits", "C++", std::string(20000, '1'), "3*20000", false},
                      AdversarialLine{"CppAttributeOpenings", "C++", std::string(20000, '['), "0*20000", true},
                      AdversarialLine{"CppLongComment", "C++", "int x; [[a]] // " + std::string(19000, 'c'),
                                      "12*3,0*10,1*19003", false},
                      AdversarialLine{"LessDashes", "Less", std::string(20000, '-'), "0*20000", true},
                      AdversarialLine{"GoDigits", "Go", std::string(20000, '1'), "3*20000", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
