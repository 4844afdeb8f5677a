#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "highlight/engine/regex_layer.h"

namespace {

struct AnchoredCase {
    const char* name;
    const char* pattern;
    std::string text;
    size_t start;
    int64_t expectedEnd;  // -1: no match
};

class AnchoredMatch : public ::testing::TestWithParam<AnchoredCase> {
protected:
    static void SetUpTestSuite() { tokenizer_init(); }
};

TEST_P(AnchoredMatch, MatchesOnlyAtTheGivenPosition) {
    const AnchoredCase& c = GetParam();
    regex_handle* handle = regex_compile(c.pattern);
    match_result* result = regex_match_at(handle, c.text.data(), c.text.size(), c.start);
    if (c.expectedEnd < 0) {
        EXPECT_EQ(result, nullptr);
    } else {
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->begin[0], 0);
        EXPECT_EQ(result->end[0], c.expectedEnd);
    }
    match_result_free(result);
    regex_free(handle);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnchoredMatch,
    ::testing::Values(AnchoredCase{"EmptyPatternAtTheEnd", "^(?:)", "ab", 2, 0},
                      AnchoredCase{"NonEmptyPatternAtTheEndFails", "^(?:b)", "ab", 2, -1},
                      AnchoredCase{"AnchoredAtStartOne", "^(?:b)", "ab", 1, 1},
                      AnchoredCase{"NoSearchAhead", "^(?:b)", "ab", 0, -1},
                      AnchoredCase{"DollarIsTheLineEnd", "^(?:#.*$)", "x# rest", 1, 6},
                      AnchoredCase{"LookBehindSeesNothingBefore", "^(?:(?<=a)b)", "ab", 1, -1},
                      AnchoredCase{"WordBoundaryAtThePosition", "^(?:\\bfoo)", "xfoo", 1, 3},
                      AnchoredCase{"UnicodeWordCharacters", "^(?:\\w+)", "h\xC3\xA9llo!", 0, 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegexLayer, GroupThatTookNoPartIsMinusOne) {
    tokenizer_init();
    regex_handle* handle = regex_compile("^(?:(a)|(b))");
    match_result* result = regex_match_at(handle, "b", 1, 0);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->count, 3);
    EXPECT_EQ(result->begin[1], -1);
    EXPECT_EQ(result->end[1], -1);
    EXPECT_EQ(result->begin[2], 0);
    EXPECT_EQ(result->end[2], 1);
    match_result_free(result);
    regex_free(handle);
}

TEST(RegexLayer, InitRunsOnce) {
    tokenizer_init();
    regex_handle* first = dollar_sequence_regex;
    tokenizer_init();
    EXPECT_EQ(dollar_sequence_regex, first);
    ASSERT_NE(first, nullptr);
}

// Death tests match their output with matchers, not with gtest's regular
// expressions: libonig exports POSIX regcomp/regexec of its own, which do not
// mix with the C library's under the sanitizers (the check hangs).
// Status -1, which the parent reads as 255, not the 134 of an abort.
TEST(RegexLayerDeathTest, PatternThatDoesNotCompileEndsTheProgramWithStatusMinusOne) {
    tokenizer_init();
    EXPECT_EXIT(regex_compile("^(?:(abc)"), ::testing::ExitedWithCode(255),
                ::testing::HasSubstr("INIT ERROR: end pattern with unmatched parenthesis\n"));
}

TEST(RegexLayer, TryCompileReportsInsteadOfEnding) {
    tokenizer_init();
    char message[128] = {};
    EXPECT_EQ(regex_try_compile("^(?:*)$", message), nullptr);
    EXPECT_STREQ(message, "target of repeat operator is not specified");
}

TEST(RegexLayerDeathTest, UnknownKindEndsTheProgram) {
    tokenizer_init();
    regex_handle* handle = regex_compile("^(?:a)");
    regex_handle wrong{1, handle->regex};
    EXPECT_EXIT(regex_match_at(&wrong, "a", 1, 0), ::testing::ExitedWithCode(1), ::testing::_);
    regex_free(handle);
}

// Oniguruma gives up on this pattern after its retry limit; a user typing
// such a line must see no highlight there, not a closed program.
TEST(RegexLayer, LibraryErrorCountsAsNoMatchAndIsReportedOnce) {
    tokenizer_init();
    regex_handle* handle = regex_compile("^(?:\\/#\"(?:\\.|(?:\\\")|[^\"\\n])*\"\\/g)");
    const std::string line = "/#\"" + std::string(30, '.');
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(regex_match_at(handle, line.data(), line.size(), 0), nullptr);
    EXPECT_EQ(regex_match_at(handle, line.data(), line.size(), 0), nullptr);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "MATCH ERROR: retry-limit-in-match over\n");
    regex_free(handle);
}

// Oniguruma reports a match end past the subject when it ends inside a
// truncated UTF-8 sequence.
TEST(RegexLayer, MatchEndsAreClampedToTheSubject) {
    tokenizer_init();
    regex_handle* handle = regex_compile("^(?:([^a]+))");
    const char text[] = "a\xE2\x82";
    match_result* result = regex_match_at(handle, text, 3, 1);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->end[0], 2);
    EXPECT_EQ(result->end[1], 2);
    match_buffer buffer;
    ASSERT_TRUE(regex_match_into(handle, text, 3, 1, buffer));
    EXPECT_EQ(buffer.length(), 2);
    match_result_free(result);
    regex_free(handle);
}

// A pattern's ladder starts near the rung its last match ended on. Walking a
// line position by position, the cost of each match rises, falls and passes
// the top rung; every match must give and be charged what a pattern with no
// such memory gives and is charged.
TEST(RegexLayer, LadderStartedFromTheLastRungMatchesAndChargesAsFromTheFirst) {
    tokenizer_init();
    struct Line {
        const char* pattern;
        std::string text;
    };
    const Line lines[] = {
        {"^(?:(\\w+)(\\s*)(=))", std::string(700, 'a') + " b " + std::string(300, 'c') + " = d"},
        {"^(?:(a|aa)+b)", std::string(40, 'a') + "b" + std::string(30, 'a')},
        {"^(?:\\[(?:[^\\]\\\\]|\\\\.)*\\])", std::string(500, '[') + "]" + std::string(200, '[')},
    };
    for (const Line& line : lines) {
        regex_handle* remembering = regex_compile(line.pattern);
        match_buffer got;
        match_buffer expected;
        unsigned long skippedCalls = 0;
        ::testing::internal::CaptureStderr();
        for (size_t start = 0; start < line.text.size(); ++start) {
            match_call_limits withMemory;
            withMemory.first_rung = 16;
            withMemory.retry_limit = 4096;
            withMemory.weight = 2;
            match_call_limits without = withMemory;
            const unsigned long callsBefore = regex_library_calls();
            const bool matched = regex_match_into(remembering, line.text.data(), line.text.size(), start, got,
                                                  &withMemory);
            const unsigned long callsWithMemory = regex_library_calls() - callsBefore;
            regex_handle* fresh = regex_compile(line.pattern);
            const bool reference = regex_match_into(fresh, line.text.data(), line.text.size(), start, expected,
                                                    &without);
            const unsigned long callsWithout = regex_library_calls() - callsBefore - callsWithMemory;
            regex_free(fresh);
            const std::string where = std::string(line.pattern) + " at " + std::to_string(start);
            ASSERT_EQ(matched, reference) << where;
            if (matched) {
                EXPECT_EQ(got.length(), expected.length()) << where;
            }
            EXPECT_EQ(withMemory.charged, without.charged) << where;
            EXPECT_EQ(withMemory.over_limit_calls, without.over_limit_calls) << where;
            if (callsWithMemory < callsWithout) skippedCalls += callsWithout - callsWithMemory;
        }
        ::testing::internal::GetCapturedStderr();
        EXPECT_GT(skippedCalls, 0u) << line.pattern;
        regex_free(remembering);
    }
}

}  // namespace
