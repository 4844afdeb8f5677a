/*
 * Checks that MemoryDocument splits text into lines, maps positions back to them and records
 * styles byte by byte, which the lexer tests rely on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "highlight/lexer/memory_document.h"

namespace {

struct LinesCase {
    // Becomes part of the gtest case name, so it must be unique and without spaces.
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

class MemoryDocumentLines : public ::testing::TestWithParam<LinesCase> {};

// N line ends make N + 1 lines, whichever of LF, CR LF or CR ends them.
TEST_P(MemoryDocumentLines, SplitAsTheEditorCountsLines) {
    MemoryDocument document(GetParam().text);
    std::vector<std::string> lines;
    for (size_t line = 0; line < document.lineCount(); ++line) {
        const auto start = document.LineStart(static_cast<Sci_Position>(line));
        const auto end = document.LineEnd(static_cast<Sci_Position>(line));
        // Sized before the call because GetCharRange fills a buffer the caller provides.
        std::string text(static_cast<size_t>(end - start), '\0');
        document.GetCharRange(text.data(), start, end - start);
        lines.push_back(text);
        EXPECT_EQ(document.LineFromPosition(start), static_cast<Sci_Position>(line));
    }
    EXPECT_EQ(lines, GetParam().lines);
    EXPECT_EQ(document.LineFromPosition(document.Length()), static_cast<Sci_Position>(lines.size() - 1));
}

// CR LF is one line end, but LF CR is two, so "a\n\rb" has an empty line in the middle.
INSTANTIATE_TEST_SUITE_P(Cases, MemoryDocumentLines,
                         ::testing::Values(LinesCase{"Empty", "", {""}},
                                           LinesCase{"NoLineEnd", "ab", {"ab"}},
                                           LinesCase{"FinalLineFeed", "ab\n", {"ab", ""}},
                                           LinesCase{"CarriageReturnLineFeed", "a\r\nb", {"a", "b"}},
                                           LinesCase{"LoneCarriageReturn", "a\rb\r", {"a", "b", ""}},
                                           LinesCase{"LineFeedThenCarriageReturn", "a\n\rb", {"a", "", "b"}},
                                           LinesCase{"Mixed", "a\r\n\r\n\nb", {"a", "", "", "b"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MemoryDocument, StylingRunsFromTheStylingPosition) {
    MemoryDocument document("abcd");
    // Byte 0 is skipped and stays -1. Each SetStyleFor moves the position on, so the first call
    // covers bytes 1 and 2, and the second starts at 3, where only one of its 9 bytes fits.
    document.StartStyling(1);
    document.SetStyleFor(2, 5);
    document.SetStyleFor(9, 7);  // clipped at the end
    EXPECT_EQ(document.styles(), (std::vector<int>{-1, 5, 5, 7}));
}

}  // namespace
