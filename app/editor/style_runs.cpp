#include "app/editor/style_runs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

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

// Where cutting a run stands before a character: where the piece it is
// in started, whether that piece has its variant yet, the variant of the
// last piece and the character before.
struct CutState {
    size_t pieceStart = 0;
    bool pieceOpen = false;
    int variant = -1;
    uint32_t previous = 0;
};

// The bytes of the character at `at` in a run of `length` bytes: a
// truncated or stray sequence is taken a byte at a time.
size_t characterWidth(const char* text, size_t at, size_t length) {
    const size_t width = sequenceLength(static_cast<unsigned char>(text[at]));
    for (size_t k = 1; k < width; ++k) {
        if (at + k >= length || (static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 1;
    }
    return width;
}

uint32_t characterCode(const char* text, size_t at, size_t width) {
    uint32_t code = 0;
    for (size_t k = 0; k < width; ++k) code = code << 8 | static_cast<unsigned char>(text[at + k]);
    return code;
}

// The character that ends at `end` in a run of text, as cutting from the
// run's start reads it: a whole sequence that ends there, else the last
// byte alone. `end` is where a piece starts, so never inside a sequence.
uint32_t characterBefore(const char* run, size_t end) {
    size_t lead = end - 1;
    while (lead > 0 && end - lead < 4 && (static_cast<unsigned char>(run[lead]) & 0xC0) == 0x80) --lead;
    const size_t width = characterWidth(run, lead, end);
    return lead + width == end ? characterCode(run, lead, width) : static_cast<unsigned char>(run[end - 1]);
}

// Cuts run[from, length) of a run of one style, `base`, going on from
// `state`. Before each new piece `stopsAt(at, style)` may end the cut; the
// place it stopped at is returned, else `length`.
template <typename StopsAt>
size_t cutRun(const char* run, char* styles, size_t from, size_t length, int base, CutState state, StopsAt stopsAt) {
    for (size_t at = from; at < length;) {
        const size_t width = characterWidth(run, at, length);
        if (at + width - state.pieceStart > kLongestKeptRun) {
            state.pieceOpen = false;
            state.pieceStart = at;
        }
        const uint32_t current = characterCode(run, at, width);
        if (!state.pieceOpen) {
            state.variant = pieceVariant(state.previous, current, state.variant);
            state.pieceOpen = true;
            if (stopsAt(at, static_cast<char>(twinStyle(base, state.variant)))) return at;
        }
        const char style = static_cast<char>(twinStyle(base, state.variant));
        for (size_t k = 0; k < width; ++k) styles[at + k] = style;
        at += width;
        if (at - state.pieceStart >= kShortestPiece && cutAfter(state.previous, current)) {
            state.pieceOpen = false;
            state.pieceStart = at;
        }
        state.previous = current;
    }
    return length;
}

bool isCutRun(int style, size_t length) { return length > kLongestKeptRun && style < kTwinStyleOffset; }

// The end of the run of styles[at]'s style, eight bytes a step.
size_t runEnd(const char* styles, size_t at, size_t length) {
    const char style = styles[at];
    uint64_t all = 0;
    std::memset(&all, style, sizeof all);
    size_t end = at + 1;
    for (uint64_t word; end + sizeof word <= length; end += sizeof word) {
        std::memcpy(&word, styles + end, sizeof word);
        if (word != all) break;
    }
    while (end < length && styles[end] == style) ++end;
    return end;
}

// The first and one past the last index where two ranges differ (both
// `length` when they are the same), compared in blocks by memcmp.
std::pair<size_t, size_t> differingSpan(const char* a, const char* b, size_t length) {
    constexpr size_t block = 256;
    size_t first = 0;
    while (first < length && std::memcmp(a + first, b + first, std::min(block, length - first)) == 0) first += block;
    first = std::min(first, length);
    while (first < length && a[first] == b[first]) ++first;
    if (first == length) return {length, length};
    size_t last = length;
    while (last - first > block && std::memcmp(a + last - block, b + last - block, block) == 0) last -= block;
    while (a[last - 1] == b[last - 1]) --last;
    return {first, last};
}

}  // namespace

void cutLongStyleRuns(const char* text, char* styles, size_t length) {
    for (size_t start = 0, end = 0; start < length; start = end) {
        end = runEnd(styles, start, length);
        const int style = static_cast<unsigned char>(styles[start]);
        if (isCutRun(style, end - start)) {
            cutRun(text + start, styles + start, 0, end - start, style, CutState{}, [](size_t, char) { return false; });
        }
    }
}

StyleSpan recutLongStyleRuns(const char* text, const char* uncut, char* cut, const char* lastUncut,
                             const char* lastCut, size_t length) {
    const auto [changedFirst, changedLast] = differingSpan(uncut, lastUncut, length);
    if (changedFirst == changedLast) {
        std::memcpy(cut, lastCut, length);
        return {0, 0};
    }
    const auto runStartsAt = [&](size_t at) { return at == 0 || uncut[at - 1] != uncut[at]; };
    // Before the first change every piece is as it was, but for the last
    // character or so of a run that now ends there (a sequence cut short
    // reads otherwise): go on from the last piece that starts before those
    // (a run's pieces always differ in style), or from a run's start.
    const size_t settled = changedFirst > 3 ? changedFirst - 3 : 0;
    size_t from = settled;
    while (!runStartsAt(from) && lastCut[from] == lastCut[from - 1]) --from;
    // Where the run holding `from` starts, or a place in it a piece back:
    // all a cut from `from` reads before it.
    size_t runStart = from;
    while (!runStartsAt(runStart) && from - runStart <= kLongestKeptRun) --runStart;
    bool wholeRun = runStartsAt(runStart);

    // Then cut run by run until a piece or a run starts past the last change
    // in the place and style it had: every cut after it is as it was.
    const auto startedThere = [&](size_t at, char style) {
        return at > changedLast && lastCut[at] == style && lastCut[at] != lastCut[at - 1];
    };
    size_t at = from;
    while (at < length && !(at == runStart && at > changedLast)) {
        const size_t end = runEnd(uncut, at, length);
        const int style = static_cast<unsigned char>(uncut[at]);
        if (wholeRun && !isCutRun(style, end - runStart)) {
            // Not cut now, though it may have been: the run as it is.
            from = std::min(from, runStart);
            std::memcpy(cut + runStart, uncut + runStart, end - runStart);
            at = runStart = end;
            continue;
        }
        CutState state;
        state.pieceStart = at - runStart;
        if (at > runStart) {
            state.variant = static_cast<unsigned char>(lastCut[at - 1]) / kTwinStyleOffset;
            state.previous = characterBefore(text + runStart, at - runStart);
        }
        const auto stopsAt = [&](size_t piece, char pieceStyle) { return startedThere(runStart + piece, pieceStyle); };
        const size_t stopped =
            cutRun(text + runStart, cut + runStart, at - runStart, end - runStart, style, state, stopsAt);
        at = runStart + stopped;
        if (at < end) break;
        runStart = end;
        wholeRun = true;
    }
    std::memcpy(cut, lastCut, from);
    std::memcpy(cut + at, lastCut + at, length - at);
    return {from, at};
}
