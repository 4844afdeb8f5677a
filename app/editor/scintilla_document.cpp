#include "app/editor/scintilla_document.h"

#include "app/editor/style_runs.h"

#include <Qsci/qsciscintillabase.h>

#include <algorithm>
#include <cstring>

using B = QsciScintillaBase;

namespace {

// No style the lexer or the cuts give.
constexpr char kEdited = static_cast<char>(0xFF);

}  // namespace

ScintillaDocument::ScintillaDocument(QsciScintillaBase& view) : view_(view) {
    edits_ = QObject::connect(&view_, &QsciScintillaBase::SCN_MODIFIED, &view_,
                              [this](int position, int modificationType, const char*, int length) {
                                  textChanged(position, modificationType, length);
                              });
}

ScintillaDocument::~ScintillaDocument() { QObject::disconnect(edits_); }

void ScintillaDocument::textChanged(Sci_Position position, int modificationType, Sci_Position length) {
    if (sent_.empty() || length <= 0 || Identity() != sentDocument_) {
        return;
    }
    const auto sentEnd = sentStart_ + static_cast<Sci_Position>(sent_.size());
    if (modificationType & B::SC_MOD_INSERTTEXT) {
        if (position < sentStart_) {
            sentStart_ += length;
        } else if (position <= sentEnd) {
            sent_.insert(sent_.begin() + (position - sentStart_), static_cast<size_t>(length), kEdited);
        }
    } else if (modificationType & B::SC_MOD_DELETETEXT) {
        if (position + length <= sentStart_) {
            sentStart_ -= length;
        } else if (position >= sentStart_ && position + length <= sentEnd) {
            sent_.erase(sent_.begin() + (position - sentStart_), sent_.begin() + (position - sentStart_ + length));
        } else if (position < sentEnd) {
            sent_.clear();
        }
    }
}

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
    // Only the span that differs from what the range got last time.
    const void* document = Identity();
    long first = 0;
    long last = length;
    if (document == sentDocument_ && stylingStart_ == sentStart_ && pending_.size() == sent_.size()) {
        first = std::mismatch(pending_.begin(), pending_.end(), sent_.begin()).first - pending_.begin();
        last = length - (std::mismatch(pending_.rbegin(), pending_.rend(), sent_.rbegin()).first - pending_.rbegin());
    }
    if (first < last) {
        view_.SendScintilla(B::SCI_STARTSTYLING, static_cast<unsigned long>(stylingStart_ + first), 0L);
        view_.SendScintilla(B::SCI_SETSTYLINGEX, static_cast<unsigned long>(last - first), pending_.data() + first);
    }
    if (last < length) {
        // The bytes after the span kept their styles: styled up to the end.
        view_.SendScintilla(B::SCI_STARTSTYLING, static_cast<unsigned long>(stylingStart_ + length), 0L);
    }
    const Sci_Position sentEnd = sentStart_ + static_cast<Sci_Position>(sent_.size());
    if (pending_.size() >= kRememberedBytes) {
        sentDocument_ = document;
        sentStart_ = stylingStart_;
        sent_.swap(pending_);
    } else if (stylingStart_ < sentEnd && sentStart_ < stylingStart_ + length) {
        sent_.clear();
    }
    stylingStart_ += length;
    pending_.clear();
}

// The view gets a new Scintilla document for every note it shows.
const void* ScintillaDocument::Identity() const {
    return reinterpret_cast<const void*>(view_.SendScintilla(B::SCI_GETDOCPOINTER));
}
