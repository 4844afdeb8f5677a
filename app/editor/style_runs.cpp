#include "app/editor/style_runs.h"

#include <cstdint>

namespace {

// Pieces shorter than this are never cut, so a piece holds a few characters.
constexpr size_t kShortestPiece = 8;

size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

uint32_t mix(uint32_t previous, uint32_t current) { return (previous * 31u + current) * 2654435761u; }

// A cut after a space, and after about one character in eight elsewhere,
// chosen by the character and the one before it, so that the same text is
// cut the same way wherever it stands.
bool cutAfter(uint32_t previous, uint32_t current) {
    if (current == ' ' || current == '\t') return true;
    return (mix(previous, current) >> 29) == 0;
}

// Which of the style and its twins a piece takes: chosen by the two
// characters around its start, and never that of the piece before, which
// would join the two. A change reaches the next piece only when it lands on
// the choice, so it dies out within a few pieces.
int pieceVariant(uint32_t previous, uint32_t first, int before) {
    const int chosen = static_cast<int>((mix(previous, first) >> 8) % (kTwinCount + 1));
    return chosen != before ? chosen : (chosen + 1) % (kTwinCount + 1);
}

void cutRun(const char* text, char* styles, size_t length) {
    const int base = static_cast<unsigned char>(styles[0]);
    int variant = -1;
    bool pieceOpen = false;
    size_t pieceStart = 0;
    uint32_t previous = 0;
    size_t at = 0;
    while (at < length) {
        size_t width = sequenceLength(static_cast<unsigned char>(text[at]));
        // A truncated or stray sequence is taken a byte at a time.
        for (size_t k = 1; k < width; ++k) {
            if (at + k >= length || (static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) {
                width = 1;
                break;
            }
        }
        if (at + width - pieceStart > kLongestKeptRun) {
            pieceOpen = false;
            pieceStart = at;
        }
        uint32_t current = 0;
        for (size_t k = 0; k < width; ++k) current = current << 8 | static_cast<unsigned char>(text[at + k]);
        if (!pieceOpen) {
            variant = pieceVariant(previous, current, variant);
            pieceOpen = true;
        }
        const char style = static_cast<char>(twinStyle(base, variant));
        for (size_t k = 0; k < width; ++k) styles[at + k] = style;
        at += width;
        if (at - pieceStart >= kShortestPiece && cutAfter(previous, current)) {
            pieceOpen = false;
            pieceStart = at;
        }
        previous = current;
    }
}

}  // namespace

void cutLongStyleRuns(const char* text, char* styles, size_t length) {
    size_t start = 0;
    while (start < length) {
        size_t end = start + 1;
        while (end < length && styles[end] == styles[start]) ++end;
        const int style = static_cast<unsigned char>(styles[start]);
        if (end - start > kLongestKeptRun && style < kTwinStyleOffset) {
            cutRun(text + start, styles + start, end - start);
        }
        start = end;
    }
}
