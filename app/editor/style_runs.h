#pragma once
#include <cstddef>

// Scintilla measures a line in runs of one style and keeps the widths of a
// run only when it is shorter than kLongestKeptRun + 1 bytes. A long run of
// one style (a long line the lexer leaves plain, a long comment) is measured
// again, character by character, whenever its line changes, which makes a
// key in a line of 100,000 characters cost a tenth of a second or more.
// Cutting such runs into short pieces, each in the style or one of its two
// twins of the same look, lets every unchanged piece come from that cache.
// Cuts, and which of the three a piece takes, are decided by the text next
// to them, so an edit changes only the pieces near it: the rest keep their
// text and their style, and so their place in the cache.

constexpr int kTwinStyleOffset = 64;
constexpr int kTwinCount = 2;
constexpr size_t kLongestKeptRun = 29;

// A twin (1 or 2) of a style below kTwinStyleOffset, and the style a style
// byte stands for (a char holding a twin may be negative).
constexpr int twinStyle(int style, int twin = 1) { return style + twin * kTwinStyleOffset; }
constexpr int baseStyle(int style) {
    const int byte = style & 0xFF;
    return byte >= kTwinStyleOffset && byte < (kTwinCount + 1) * kTwinStyleOffset ? byte % kTwinStyleOffset : byte;
}

// Rewrites styles[0, length) of the UTF-8 text so that no run of one style
// is longer than kLongestKeptRun bytes; a UTF-8 sequence is never cut.
void cutLongStyleRuns(const char* text, char* styles, size_t length);

// Marks a byte whose text changed since its range was last cut: no style
// any lexer or cut gives.
constexpr char kChangedText = static_cast<char>(0xFF);

// Cuts the styles `uncut` of a range into `cut`, as cutLongStyleRuns does,
// from the last cut of the same range: `lastUncut` and `lastCut` are the
// styles it had before and after that cut, moved with every edit since,
// with kChangedText at each inserted byte and at the byte after each
// deletion. Only the pieces from the last one before the first change to
// where the pieces meet the old ones again are cut; the rest is copied,
// so a key in a long line costs what it changed. Outside the returned
// span `cut` equals `lastCut`.
struct StyleSpan {
    size_t first;
    size_t last;
};
StyleSpan recutLongStyleRuns(const char* text, const char* uncut, char* cut, const char* lastUncut,
                             const char* lastCut, size_t length);
