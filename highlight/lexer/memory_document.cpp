/*
 * Splits a text into lines once, at construction, and answers position and line queries from the
 * table of line starts. Styling works as a cursor: StartStyling places it, and each SetStyleFor
 * writes from there and moves it on. The text never changes afterwards, so the table and the style
 * array stay in step with it.
 */
#include "highlight/lexer/memory_document.h"

#include <algorithm>
#include <cstring>

// The size is read from content, not from the moved-from parameter; this relies on content being
// declared before byteStyles.
MemoryDocument::MemoryDocument(std::string text) : content(std::move(text)), byteStyles(content.size(), -1) {
    lineStarts.push_back(0);
    for (size_t i = 0; i < content.size(); ++i) {
        // Steps onto the LF of a CR LF pair so that the pair ends one line, not two: "a\r\nb"
        // gives the starts 0 and 3.
        if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
        if (content[i] == '\r' || content[i] == '\n') lineStarts.push_back(static_cast<Sci_Position>(i + 1));
    }
}

Sci_Position MemoryDocument::Length() const { return static_cast<Sci_Position>(content.size()); }

Sci_Position MemoryDocument::LineFromPosition(Sci_Position position) const {
    position = std::clamp<Sci_Position>(position, 0, Length());
    auto after = std::upper_bound(lineStarts.begin(), lineStarts.end(), position);
    return static_cast<Sci_Position>(after - lineStarts.begin()) - 1;
}

Sci_Position MemoryDocument::LineStart(Sci_Position line) const {
    if (line < 0) return 0;
    if (static_cast<size_t>(line) >= lineStarts.size()) return Length();
    return lineStarts[static_cast<size_t>(line)];
}

Sci_Position MemoryDocument::LineEnd(Sci_Position line) const {
    if (line < 0) return 0;
    if (static_cast<size_t>(line) + 1 >= lineStarts.size()) return Length();
    Sci_Position end = lineStarts[static_cast<size_t>(line) + 1];
    if (end > 0 && content[static_cast<size_t>(end) - 1] == '\n') --end;
    if (end > 0 && content[static_cast<size_t>(end) - 1] == '\r') --end;
    return end;
}

void MemoryDocument::GetCharRange(char* buffer, Sci_Position position, Sci_Position length) const {
    position = std::clamp<Sci_Position>(position, 0, Length());
    // Clamped against the already clamped position, so a range past the end copies only what
    // exists. No terminating zero is added.
    length = std::clamp<Sci_Position>(length, 0, Length() - position);
    if (length > 0) std::memcpy(buffer, content.data() + position, static_cast<size_t>(length));
}

void MemoryDocument::StartStyling(Sci_Position position) { stylingPosition = position; }

bool MemoryDocument::SetStyleFor(Sci_Position length, char style) {
    ++setStyleCalls;
    for (Sci_Position i = 0; i < length && stylingPosition < Length(); ++i) {
        // Going through unsigned char keeps styles of 128 and above positive, so none can be
        // mistaken for the -1 of an unstyled byte.
        byteStyles[static_cast<size_t>(stylingPosition++)] = static_cast<unsigned char>(style);
    }
    return true;
}

std::vector<int> MemoryDocument::lineStyles(size_t line) const {
    const auto line_ = static_cast<Sci_Position>(line);
    return std::vector<int>(byteStyles.begin() + LineStart(line_), byteStyles.begin() + LineEnd(line_));
}
