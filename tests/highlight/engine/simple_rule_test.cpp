// Rules of the simplest shapes are matched without Oniguruma, and must match
// exactly as Oniguruma does wherever they answer themselves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "highlight/engine/regex_layer.h"
#include "highlight/engine/simple_rule.h"

namespace {

// A row of the table below: a pattern, and whether simple_rule_read must accept it. The verdict
// concerns the pattern alone; what an accepted rule does with a given subject is settled in the
// test body.
struct Shape {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    const char* pattern;
    // False also covers patterns that are perfectly valid for the library: simple_rule_read must
    // then return null, and the test ends without matching anything.
    bool simple;
};

class SimpleRuleShapes : public ::testing::TestWithParam<Shape> {
protected:
    static void SetUpTestSuite() { tokenizer_init(); }
};

// Subjects around the places where a shortcut could go wrong: line feeds
// before '$', bytes beyond ASCII, NUL, runs that end at the subject's end.
const std::vector<std::string> subjects = {
    "", " ", "  \tx", "abc", "abc=", "a1_b ", "x:y", "//note", "//a\nb", "\n", "a\n", "-12", "12.5e3", "_x_",
    "\xC3\xA9t\xC3\xA9", "ab\xC3\xA9", std::string("a\0b", 3), "{", "}", "\"q\"", "\\n", "$x", "  \xE2\x80\x83",
    "'" + std::string(simple_rule_lazy_run, 'q') + "'", "'" + std::string(simple_rule_lazy_run + 1, 'q') + "'",
    // Characters beyond ASCII, read here as the library reads them: letters,
    // Unicode blanks, a lone continuation byte (a character of its own),
    // and sequences that are not well-formed.
    "\xD0\x96\xD1\x8F \xD0\x96=", "\xE4\xB8\xAD\xE6\x96\x87\x01", "\xF0\x9F\x98\x80'\xF0\x9F\x98\x80'",
    "\xC2\xA0\xC2\x85\xE3\x80\x80x", "\x85\xAA\x96", "a\xC2\xAA_", "\xC3(", "\xED\xA0\x80", "\xF4\x90\x80\x80",
    "x\xD0", "'\xD0\x96\xD0\x96'"};

// Copies the offsets out of the buffer's view as (begin, end) pairs in group order. Comparing two
// such vectors also compares their lengths, so a differing number of groups fails as surely as a
// differing offset, and the failure message prints both lists.
std::vector<std::pair<int64_t, int64_t>> regions(const match_buffer& match) {
    std::vector<std::pair<int64_t, int64_t>> all;
    for (int32_t i = 0; i < match.view.count; ++i) all.emplace_back(match.view.begin[i], match.view.end[i]);
    return all;
}

TEST_P(SimpleRuleShapes, ReadAsSimpleOnlyWhereNoBacktrackingIsNeededAndMatchAsTheLibrary) {
    const Shape& shape = GetParam();
    const auto rule = simple_rule_read(shape.pattern);
    ASSERT_EQ(rule != nullptr, shape.simple);
    if (rule == nullptr) return;
    regex_handle* handle = regex_compile(shape.pattern);
    // Both buffers serve every subject and start, so each successful match has to rewrite all its
    // regions; an offset left over from an earlier match would show up as a difference.
    match_buffer native, library;
    for (const std::string& subject : subjects) {
        // The start runs up to and including the subject's size, where only an empty match can
        // succeed. It moves by bytes, not characters, so matching also begins inside multi-byte
        // sequences: start 1 of "\xC3\xA9t\xC3\xA9" is a continuation byte.
        for (size_t start = 0; start <= subject.size(); ++start) {
            const simple_outcome outcome = simple_rule_match(*rule, subject.data(), subject.size(), start, native);
            // Declining is allowed for any subject, so nothing is compared then. The quoted
            // subjects with simple_rule_lazy_run and one more "q" stand on either side of that
            // limit.
            if (outcome == simple_outcome::ask_library) continue;
            const bool matched = regex_match_into(handle, subject.data(), subject.size(), start, library);
            // The two verdicts must agree before any offsets are looked at, since the regions mean
            // something only after a match.
            ASSERT_EQ(outcome == simple_outcome::matched, matched) << '"' << subject << "\" at " << start;
            if (!matched) continue;
            EXPECT_EQ(regions(native), regions(library)) << '"' << subject << "\" at " << start;
        }
    }
    regex_free(handle);
}

// What decides is whether a run could have to give back what it took. In "[a-z]+x" on "abx" the
// run takes all three letters and must return the "x", so the pattern is refused; in "\s*=" the
// blanks can't include "=", so it is accepted. A lazy run is accepted when the next item is one it
// can't take, as in '[^']*?', but not at the pattern's end. A single wrapped item may repeat, as
// in "x(?:\d)*", but neither a capture group nor a sequence may.
INSTANTIATE_TEST_SUITE_P(
    Patterns, SimpleRuleShapes,
    ::testing::Values(Shape{"Whitespace", "^(?:[ \\t\\r\\n]+)", true},
                      Shape{"OneBracket", "^(?:[{}])", true},
                      Shape{"Braces", "^(?:{)", true},
                      Shape{"BraceAfterAnItem", "^(?:a{)", false},
                      Shape{"Empty", "^(?:)", true},
                      Shape{"CasePatternToTheEnd", "^(?:end)$", true},
                      Shape{"EmptyCasePattern", "^(?:)$", true},
                      Shape{"CasePatternOfAlternatives", "^(?:if|do)$", false},
                      Shape{"Identifier", "^(?:[a-z_$][\\w$]*)", true},
                      Shape{"OptionalSignAndDigits", "^(?:-?\\d+)", true},
                      Shape{"SpacesThenEquals", "^(?:^\\s*=)", true},
                      Shape{"CommentToTheEnd", "^(?:\\/\\/.*$)", true},
                      Shape{"NegatedClassRun", "^(?:[^\"\\\\]+)", true},
                      Shape{"RunSharingWhatFollowsOnlyBeyondAscii", "^(?:\\w*[^\\x21-\\x7e\\s])", true},
                      Shape{"DotsAndBlanks", "^(?:.\\s*\\S)", true},
                      Shape{"EscapedCharacter", "^(?:\\\\.)", true},
                      Shape{"LeadingBracketInClass", "^(?:[]x]+)", true},
                      Shape{"WrappedRun", "^(?:(?:[=<>!]+))", true},
                      Shape{"QuantifiedWrappedItem", "^(?:x(?:\\d)*)", true},
                      Shape{"CaptureGroups", "^(?:\"([^\"]*)(\"))", true},
                      Shape{"EmptyCaptureGroup", "^(?:a()b?)", true},
                      Shape{"QuantifiedCaptureGroup", "^(?:(a)+)", false},
                      Shape{"QuantifiedWrappedSequence", "^(?:(?:ab)+)", false},
                      Shape{"LineEndInsideAGroup", "^(?:(a$))", false},
                      Shape{"EndAfterARunTakingLineFeeds", "^(?:[\\s\\S]*$)", false},
                      Shape{"RunOverlappingWhatFollows", "^(?:[a-z]+x)", false},
                      Shape{"OptionalOverlappingWhatFollows", "^(?:a?[ab])", false},
                      Shape{"TwoRunsSharingBytes", "^(?:[a-z]+[a-z0-9]*:)", false},
                      Shape{"LookAhead", "^(?:(?=a)b)", false},
                      Shape{"Alternation", "^(?:a|b)", false},
                      Shape{"Interval", "^(?:a{2})", false},
                      Shape{"LazyRunAtTheEnd", "^(?:a+?)", false},
                      Shape{"LazyRunBeforeWhatItCannotTake", "^(?:'[^']*?')", true},
                      Shape{"LazyRunBeforeOptionalsOnly", "^(?:a*?b?)", false},
                      Shape{"LazyOptional", "^(?:a??b)", false},
                      Shape{"PossessiveRuns", "^(?:&\\w++;[^}]*+)", true},
                      Shape{"PossessiveRunOverlappingWhatFollows", "^(?:[a-z]*+x)", false},
                      Shape{"PossessiveOptional", "^(?:a?+b)", false},
                      Shape{"WordBoundary", "^(?:\\bx)", false},
                      Shape{"BackReference", "^(?:\\1)", false},
                      Shape{"CaseInsensitive", "^(?:(?i)a)", false},
                      Shape{"NotTheGrammarForm", "abc", false}),
    [](const ::testing::TestParamInfo<Shape>& info) { return info.param.name; });

}  // namespace
