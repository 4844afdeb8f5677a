#pragma once
#include <cstddef>

// Scintilla measures a line in runs of one style and keeps the widths of a
// run only when it is shorter than kLongestKeptRun + 1 bytes. A long run of
// one style (a long line the lexer leaves plain, a long comment) is measured
// again, character by character, whenever its line changes, which makes a
// key in a line of 100,000 characters cost a tenth of a second or more.
// Cutting such runs into short pieces, alternating the style with a twin of
// the same look, lets every unchanged piece come from that cache. Cuts are
// placed where the text decides, so an edit moves only the cuts next to it.

constexpr int kTwinStyleOffset = 64;
constexpr size_t kLongestKeptRun = 29;

// The twin of a style below kTwinStyleOffset, and the style a twin stands for.
constexpr int twinStyle(int style) { return style + kTwinStyleOffset; }
constexpr int baseStyle(int style) { return style >= kTwinStyleOffset && style < 2 * kTwinStyleOffset ? style - kTwinStyleOffset : style; }

// Rewrites styles[0, length) of the UTF-8 text so that no run of one style
// is longer than kLongestKeptRun bytes; a UTF-8 sequence is never cut.
void cutLongStyleRuns(const char* text, char* styles, size_t length);
