/*
 * Tests the cutting of long style runs into short pieces, where text and styles are parallel
 * arrays with one style byte per byte of text. A cut shows only as a change in the style bytes, so
 * cut() runs the code on a copy and pieces() reads the result back as substrings. The first test
 * checks the pieces themselves, the second how few of them an edit disturbs. The third carries
 * each step's styles and cut into the next and compares recutting with a cut from scratch. Random
 * choices use fixed seeds, so a failing step comes up again on the next run.
 */
#include "app/editor/style_runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

struct Piece {
    size_t start;
    std::string text;
};

// Splits the text wherever the style byte changes: "abc" with styles 0, 0, 8 gives "ab" at 0 and
// "c" at 2. Empty text gives no pieces.
std::vector<Piece> pieces(const std::string& text, const std::vector<char>& styles) {
    std::vector<Piece> out;
    size_t start = 0;
    for (size_t at = 1; at <= text.size(); ++at) {
        // The end is tested first: it closes the last piece and keeps styles[at] from being read
        // past the array.
        if (at == text.size() || styles[at] != styles[start]) {
            out.push_back({start, text.substr(start, at - start)});
            start = at;
        }
    }
    return out;
}

// Takes the styles by value, so cutting in place leaves the caller's array uncut for comparison.
std::vector<char> cut(const std::string& text, std::vector<char> styles) {
    cutLongStyleRuns(text.data(), styles.data(), styles.size());
    return styles;
}

// Appends whole units, which keeps UTF-8 sequences intact but can overshoot: 5000 bytes of the
// 28-byte "lorem" unit take 179 copies, 5012 bytes. The unit must not be empty, or the loop would
// not end.
std::string repeated(const std::string& unit, size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += unit;
    return text;
}

// Units picked by a fixed pseudo-random sequence, so the text never repeats
// with a short period.
std::string randomText(const std::vector<std::string>& units, const std::string& gap, size_t bytes) {
    std::string text;
    uint32_t state = 12345;
    while (text.size() < bytes) {
        state = state * 1103515245u + 12345u;
        // The high bits pick the unit because the low bits of such a generator cycle quickly: with
        // 16 units, the low four bits would repeat the same order every 16 picks.
        text += units[(state >> 16) % units.size()] + gap;
    }
    return text;
}

TEST(StyleRuns, LongRunsBecomeShortPiecesOfTheSameLook) {
    struct Case {
        const char* name;
        std::string text;
        bool valid = true;
    };
    const std::vector<Case> cases = {
        {"words", repeated("lorem ipsum dolor sit amet, ", 5000)},
        {"one character", std::string(5000, 'a')},
        {"no spaces", repeated("0123456789abcdef", 5000)},
        {"emoji", repeated("\xF0\x9F\x98\x80\xF0\x9F\x98\x8E", 5000)},
        {"Cyrillic", repeated("\xD0\x96\xD1\x8F", 5000)},
        {"CJK", repeated("\xE4\xB8\xAD\xE6\x96\x87", 5000)},
        {"invalid UTF-8", repeated("\xC3.\xF0\x9F=\xE4\xB8", 5000), false},
        {"tabs", repeated("\tx", 5000)},
    };
    for (const auto& c : cases) {
        // A short token, the long run, and a short run of another style.
        const std::string text = "abcde" + c.text + "0123456789";
        std::vector<char> styles(text.size(), 0);
        for (size_t i = 0; i < 5; ++i) styles[i] = 12;
        for (size_t i = text.size() - 10; i < text.size(); ++i) styles[i] = 8;
        const std::vector<char> result = cut(text, styles);
        for (size_t i = 0; i < result.size(); ++i) {
            // Whatever a cut does to a style byte, baseStyle must lead back to the style put in.
            ASSERT_EQ(baseStyle(result[i]), styles[i]) << c.name << " at " << i;
        }
        // The two short runs are compared without baseStyle: their bytes must come through
        // unchanged even right beside a run that is cut.
        EXPECT_EQ(std::vector<char>(result.begin(), result.begin() + 5), std::vector<char>(5, 12)) << c.name;
        EXPECT_EQ(std::vector<char>(result.end() - 10, result.end()), std::vector<char>(10, 8)) << c.name;
        // Neighbouring cuts that ended up with the same style byte would come back as one piece
        // here and could exceed the limit.
        for (const Piece& piece : pieces(text, result)) {
            EXPECT_LE(piece.text.size(), kLongestKeptRun) << c.name << " at " << piece.start;
            // A piece never starts inside a UTF-8 sequence.
            if (c.valid) {
                EXPECT_NE(static_cast<unsigned char>(piece.text[0]) & 0xC0, 0x80) << c.name << " at " << piece.start;
            }
        }
    }
}

// The point of the cuts: after an edit, the pieces away from it are the
// same text in the same style as before, so their widths are found in the
// cache.
TEST(StyleRuns, AnEditChangesOnlyThePiecesNextToIt) {
    const std::vector<std::string> texts = {
        randomText({"int", "value", "=", "compute(a,", "\"text\");", "//", "note", "x", "return"}, " ", 20000),
        randomText({"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x8E", "\xF0\x9F\x98\x82", "\xE4\xB8\xAD"}, "", 20000),
        randomText({"Q", "m", "F", "z", "Z", "T", "Y", "0", "I", "G", "J", "s", "b", "2", "+", "/"}, "", 20000),
        std::string(20000, 'a'),
    };
    struct Edit {
        const char* name;
        std::string inserted;
        bool removes;
    };
    const std::vector<Edit> edits = {{"insert x", "x", false}, {"insert space", " ", false}, {"remove", "", true}};
    for (const std::string& before : texts) {
        for (const Edit& edit : edits) {
            std::string after = before;
            size_t at = before.size() / 2;
            while ((static_cast<unsigned char>(before[at]) & 0xC0) == 0x80) ++at;
            if (edit.removes) {
                // Finds the end of the whole character, so removing it leaves valid UTF-8. At the
                // end of the string before[next] reads as a zero byte, which stops the search.
                size_t next = at + 1;
                while ((static_cast<unsigned char>(before[next]) & 0xC0) == 0x80) ++next;
                after.erase(at, next - at);
            } else {
                after.insert(at, edit.inserted);
            }
            const std::vector<char> styled = cut(before, std::vector<char>(before.size(), 0));
            // The position is left out of the key, since an edit shifts the pieces after it; only
            // style and text have to match.
            std::set<std::pair<char, std::string>> known;
            for (const Piece& piece : pieces(before, styled)) known.insert({styled[piece.start], piece.text});
            const std::vector<char> restyled = cut(after, std::vector<char>(after.size(), 0));
            size_t changed = 0;
            for (const Piece& piece : pieces(after, restyled)) {
                changed += known.count({restyled[piece.start], piece.text}) == 0 ? piece.text.size() : 0;
            }
            // The count is in bytes: of some 20,000, fewer than 200 may lie in pieces not seen
            // before the edit.
            EXPECT_LT(changed, 200u) << before.substr(0, 12) << ": " << edit.name;
        }
    }
}

// Cutting again from the last cut, after edits of every kind, gives what
// cutting the whole range gives, and works only near the edit.
TEST(StyleRuns, CuttingAgainAfterAnEditGivesTheWholeCut) {
    struct Range {
        std::string text;
        std::vector<char> styles;
    };
    // One long run with short tokens of other styles in it, a style that is
    // never cut, and text that is not valid UTF-8.
    const auto makeRange = [](const std::vector<std::string>& units) {
        Range range;
        uint32_t state = 7;
        while (range.text.size() < 20'000) {
            state = state * 1103515245u + 12345u;
            const std::string& unit = units[(state >> 16) % units.size()];
            // The top byte of the state decides: 34 is a multiple of 17 and gives 5, 58 is a
            // multiple of 29 and gives 100, 1 gives 0. Most units get 0, which forms the long run.
            const char style = (state >> 24) % 17 == 0 ? 5 : (state >> 24) % 29 == 0 ? 100 : 0;
            range.text += unit;
            range.styles.insert(range.styles.end(), unit.size(), style);
        }
        return range;
    };
    const std::vector<std::pair<const char*, std::vector<std::string>>> texts = {
        {"words", {"lor", "em ", "ip ", "sum", ", "}},
        {"emoji", {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x8E", " a"}},
        {"Cyrillic and CJK", {"\xD0\x96\xD1\x8F", "\xE4\xB8\xAD", "x  "}},
        {"invalid UTF-8", {"\xC3.", "\xF0\x9F=", "\xE4\xB8", "\x80"}},
    };
    // A lone lead byte and a lone continuation byte are among these, so texts that start out valid
    // become invalid along the way.
    const std::vector<std::string> insertions = {"x", " ", "\xD0\x96", "\xF0\x9F\x98\x80", "\xC3", "\x80", "ab cd"};
    for (const auto& [name, units] : texts) {
        Range range = makeRange(units);
        std::vector<char> lastUncut = range.styles;
        std::vector<char> lastCut = cut(range.text, range.styles);
        uint32_t state = 99;
        const auto next = [&state](size_t below) {
            state = state * 1103515245u + 12345u;
            return (state >> 8) % below;
        };
        for (int step = 0; step < 300; ++step) {
            // Below the size, so styles[at] exists. The text cannot run empty: 300 deletions of at
            // most 6 bytes take 1,800 of at least 20,000.
            const size_t at = next(range.text.size());
            const char style = range.styles[at];
            const char* kind = "";
            switch (next(4)) {
            case 0:
            case 1: {  // a key: typed text, in the style around it or another
                kind = "insert";
                const std::string typed = insertions[next(insertions.size())];
                const char typedStyle = next(3) == 0 ? 9 : style;
                range.text.insert(at, typed);
                range.styles.insert(range.styles.begin() + at, typed.size(), typedStyle);
                for (std::vector<char>* last : {&lastUncut, &lastCut}) {
                    // Both earlier arrays must keep the length of the edited text, so that index i
                    // means the same byte in all of them.
                    last->insert(last->begin() + at, typed.size(), kChangedText);
                }
                break;
            }
            case 2: {  // a deletion, which may split a sequence
                kind = "delete";
                const size_t length = std::min<size_t>(1 + next(6), range.text.size() - at);
                range.text.erase(at, length);
                range.styles.erase(range.styles.begin() + at, range.styles.begin() + at + length);
                for (std::vector<char>* last : {&lastUncut, &lastCut}) {
                    last->erase(last->begin() + at, last->begin() + at + length);
                    // Deleted bytes leave nothing to mark, so the byte that moved into their place
                    // is marked, unless the deletion reached the end.
                    if (at < last->size()) (*last)[at] = kChangedText;
                }
                break;
            }
            default: {  // the lexer styles a span otherwise (a comment opened)
                kind = "restyle";
                // Half the spans are at most 40 bytes long, the others up to 8,000. The earlier
                // arrays get no mark here, so the change shows only as a difference between the
                // new styles and lastUncut.
                const size_t length = std::min<size_t>(1 + next(next(2) ? 40 : 8'000), range.text.size() - at);
                std::fill(range.styles.begin() + at, range.styles.begin() + at + length, next(2) ? 3 : 0);
                break;
            }
            }
            std::vector<char> again(range.styles.size());
            const StyleSpan span = recutLongStyleRuns(range.text.data(), range.styles.data(), again.data(),
                                                      lastUncut.data(), lastCut.data(), range.styles.size());
            const std::vector<char> whole = cut(range.text, range.styles);
            ASSERT_EQ(again, whole) << name << ", step " << step << ": " << kind << " at " << at;
            for (size_t i = 0; i < again.size(); ++i) {
                // The span is half open. Outside it the result must equal the last cut, already
                // shifted by the edit.
                if (i < span.first || i >= span.last) {
                    ASSERT_EQ(again[i], lastCut[i]) << name << " outside the span at " << i;
                }
            }
            // A restyled span can itself be thousands of bytes long, so the limit holds only for
            // insertions and deletions.
            if (std::string(kind) != "restyle") {
                EXPECT_LT(span.last - span.first, 1'000u) << name << ", step " << step << ": " << kind;
            }
            // Replacing both arrays drops the marks, and the next step builds on this recut rather
            // than on a fresh one.
            lastUncut = range.styles;
            lastCut = again;
        }
    }
}

}  // namespace
