#include "app/editor/scintilla_document.h"

#include "app/editor/style_runs.h"

#include <Qsci/qsciscintillabase.h>

#include <cstring>

using B = QsciScintillaBase;

Sci_Position ScintillaDocument::LineFromPosition(Sci_Position position) const {
    return view_.SendScintilla(B::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
}

Sci_Position ScintillaDocument::Length() const { return view_.SendScintilla(B::SCI_GETLENGTH); }

Sci_Position ScintillaDocument::LineStart(Sci_Position line) const {
    // Past the last line Scintilla answers -1; a document answers its end.
    const long start = view_.SendScintilla(B::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    return start < 0 ? Length() : start;
}

Sci_Position ScintillaDocument::LineEnd(Sci_Position line) const {
    return view_.SendScintilla(B::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
}

void ScintillaDocument::GetCharRange(char* buffer, Sci_Position position, Sci_Position length) const {
    if (length <= 0) {
        return;
    }
    // The range pointer moves the document's gap only when it splits the range.
    const auto* bytes = static_cast<const char*>(reinterpret_cast<void*>(
        view_.SendScintilla(B::SCI_GETRANGEPOINTER, static_cast<unsigned long>(position), static_cast<long>(length))));
    if (bytes) {
        std::memcpy(buffer, bytes, static_cast<size_t>(length));
    } else {
        std::memset(buffer, 0, static_cast<size_t>(length));
    }
}

void ScintillaDocument::StartStyling(Sci_Position position) {
    flush();
    stylingStart_ = position;
}

bool ScintillaDocument::SetStyleFor(Sci_Position length, char style) {
    if (length > 0) {
        pending_.insert(pending_.end(), static_cast<size_t>(length), style);
    }
    return true;
}

void ScintillaDocument::flush() {
    if (pending_.empty()) {
        return;
    }
    const auto length = static_cast<long>(pending_.size());
    const auto* text = static_cast<const char*>(reinterpret_cast<void*>(
        view_.SendScintilla(B::SCI_GETRANGEPOINTER, static_cast<unsigned long>(stylingStart_), length)));
    if (text) {
        cutLongStyleRuns(text, pending_.data(), pending_.size());
    }
    view_.SendScintilla(B::SCI_STARTSTYLING, static_cast<unsigned long>(stylingStart_), 0L);
    view_.SendScintilla(B::SCI_SETSTYLINGEX, static_cast<unsigned long>(length), pending_.data());
    stylingStart_ += length;
    pending_.clear();
}

// The view gets a new Scintilla document for every note it shows.
const void* ScintillaDocument::Identity() const {
    return reinterpret_cast<const void*>(view_.SendScintilla(B::SCI_GETDOCPOINTER));
}
