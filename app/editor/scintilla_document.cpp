/*
 * Answers a lexer's reads from the view and gathers the styles it gives so that they go out
 * together. StartStyling sends what is pending and sets the next start, SetStyleFor appends, and
 * flush cuts long runs and sends; the last styles of a pass need a flush of their own. After a
 * long range flush keeps the lexer's styles and the cut ones, and textChanged moves both with
 * later edits, so that the next pass can send just the difference.
 */
#include "app/editor/scintilla_document.h"

#include "app/editor/style_runs.h"

#include <Qsci/qsciscintillabase.h>

#include <algorithm>
#include <cstring>

using B = QsciScintillaBase;

// The connection belongs to the view while the lambda holds `this`, so the destructor has to break
// it in case the view lives longer.
ScintillaDocument::ScintillaDocument(QsciScintillaBase& view) : view_(view) {
    edits_ = QObject::connect(&view_, &QsciScintillaBase::SCN_MODIFIED, &view_,
                              [this](int position, int modificationType, const char*, int length) {
                                  textChanged(position, modificationType, length);
                              });
}

ScintillaDocument::~ScintillaDocument() { QObject::disconnect(edits_); }

// Keeps sentUncut_ and sent_ equally long, with each style at the index of its byte. An edit past
// the range's end leaves them as they are.
void ScintillaDocument::textChanged(Sci_Position position, int modificationType, Sci_Position length) {
    if (sent_.empty() || length <= 0 || Identity() != sentDocument_) {
        return;
    }
    const auto sentEnd = sentStart_ + static_cast<Sci_Position>(sent_.size());
    if (modificationType & B::SC_MOD_INSERTTEXT) {
        if (position < sentStart_) {
            sentStart_ += length;
        } else if (position <= sentEnd) {
            // Text put in at either edge counts as inside, so the range grows: 3 bytes typed into
            // 5000 give 5003, the size flush will compare with.
            for (std::vector<char>* styles : {&sentUncut_, &sent_}) {
                styles->insert(styles->begin() + (position - sentStart_), static_cast<size_t>(length), kChangedText);
            }
        }
    } else if (modificationType & B::SC_MOD_DELETETEXT) {
        if (position + length <= sentStart_) {
            sentStart_ -= length;
        } else if (position >= sentStart_ && position + length <= sentEnd) {
            const auto at = static_cast<size_t>(position - sentStart_);
            for (std::vector<char>* styles : {&sentUncut_, &sent_}) {
                const auto erased = styles->begin() + static_cast<long>(at);
                styles->erase(erased, erased + length);
                // The byte after the deleted text now follows other text.
                if (at < styles->size()) (*styles)[at] = kChangedText;
            }
        } else if (position < sentEnd) {
            // The deletion crosses an edge of the range, as one from 95 to 105 does when the range
            // starts at 100: forget the styles instead of lining up the remainder.
            sent_.clear();
            sentUncut_.clear();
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

// Pending styles are counted from the old start, so they must go out before it is replaced.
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
    // The same range as last time, moved with the edits since: cut again
    // only near what changed, and send only the span that differs.
    const void* document = Identity();
    // The sizes must agree because recutLongStyleRuns compares old and new styles index by index.
    const bool sameRange =
        text && document == sentDocument_ && stylingStart_ == sentStart_ && pending_.size() == sent_.size();
    // May hold older bytes from the swap below; both branches overwrite it in full.
    cut_.resize(pending_.size());
    long first = 0;
    long last = length;
    if (sameRange) {
        const StyleSpan span =
            recutLongStyleRuns(text, pending_.data(), cut_.data(), sentUncut_.data(), sent_.data(), pending_.size());
        // The span can still begin or end with styles that came out as before. If it is 1200 to
        // 1260 and trimming leaves 1210 to 1250, 40 bytes are sent.
        first = static_cast<long>(span.first);
        last = static_cast<long>(span.last);
        while (first < last && cut_[first] == sent_[first]) ++first;
        while (last > first && cut_[last - 1] == sent_[last - 1]) --last;
    } else {
        std::copy(pending_.begin(), pending_.end(), cut_.begin());
        if (text) {
            cutLongStyleRuns(text, cut_.data(), cut_.size());
        }
    }
    if (first < last) {
        view_.SendScintilla(B::SCI_STARTSTYLING, static_cast<unsigned long>(stylingStart_ + first), 0L);
        view_.SendScintilla(B::SCI_SETSTYLINGEX, static_cast<unsigned long>(last - first), cut_.data() + first);
    }
    if (last < length) {
        // The bytes after the span kept their styles: styled up to the end.
        view_.SendScintilla(B::SCI_STARTSTYLING, static_cast<unsigned long>(stylingStart_ + length), 0L);
    }
    const Sci_Position sentEnd = sentStart_ + static_cast<Sci_Position>(sent_.size());
    if (pending_.size() >= kRememberedBytes) {
        sentDocument_ = document;
        sentStart_ = stylingStart_;
        sent_.swap(cut_);
        sentUncut_.swap(pending_);
    } else if (stylingStart_ < sentEnd && sentStart_ < stylingStart_ + length) {
        // A short range has restyled part of the remembered one, so sent_ may no longer match the
        // view. A range that merely touches its edge leaves the memory valid.
        sent_.clear();
        sentUncut_.clear();
    }
    // Styles given after a flush without a new StartStyling continue from here.
    stylingStart_ += length;
    pending_.clear();
}

// The view gets a new Scintilla document for every note it shows.
const void* ScintillaDocument::Identity() const {
    return reinterpret_cast<const void*>(view_.SendScintilla(B::SCI_GETDOCPOINTER));
}
