#include "app/editor/lexer_bridge.h"

#include "app/editor/scintilla_document.h"
#include "highlight/lexer/custom_lexer.h"
#include "highlight/lexer/lexer_owner.h"

#include <Qsci/qsciscintillabase.h>
#include <QElapsedTimer>

#include <algorithm>

using B = QsciScintillaBase;

namespace {

constexpr const char* kLanguageProperty = "lexer.quill.language.id";

// The one lexer owner of the process, made the first time a document is
// styled and kept for the whole run; each grammar is built when a note of
// its language is first shown.
MyCppWrapper* sharedLexerWrapper(bool create) {
    static MyCppWrapper* wrapper = nullptr;
    if (!wrapper && create) {
        wrapper = new MyCppWrapper();
    }
    return wrapper;
}

Scintilla::ILexer5* sharedLexer(bool create) {
    MyCppWrapper* wrapper = sharedLexerWrapper(create);
    return wrapper ? wrapper->getLexer() : nullptr;
}

}  // namespace

LexerBridge::LexerBridge(QsciScintillaBase& view, Scintilla::ILexer5* lexer)
    : QObject(&view), view_(view), document_(std::make_unique<ScintillaDocument>(view)), lexer_(lexer) {
    connect(&view_, &QsciScintillaBase::SCN_STYLENEEDED, this, &LexerBridge::styleNeeded);
    connect(&view_, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int modificationType, const char*, int length, int linesAdded) {
                textChanged(position, modificationType, length, linesAdded);
            });
    nextSlice_.setSingleShot(true);
    nextSlice_.setInterval(0);
    connect(&nextSlice_, &QTimer::timeout, this, [this] { styleTowards(pendingEnd_); });
}

LexerBridge::~LexerBridge() = default;

Scintilla::ILexer5* LexerBridge::lexer(bool create) const { return lexer_ ? lexer_ : sharedLexer(create); }

void LexerBridge::attachLexer() {
    lexer(true);
    view_.SendScintilla(B::SCI_SETLEXER, static_cast<unsigned long>(B::SCLEX_CONTAINER));
    attached_ = true;
    startAfresh();
}

void LexerBridge::attachNone() {
    // Container styling still, so that long runs are cut as for highlighted
    // text (style_runs.h); every byte gets the plain style.
    view_.SendScintilla(B::SCI_SETLEXER, static_cast<unsigned long>(B::SCLEX_CONTAINER));
    attached_ = false;
    startAfresh();
}

void LexerBridge::forgetPending() {
    pendingEnd_ = 0;
    nextSlice_.stop();
}

void LexerBridge::startAfresh() {
    // Another note or language: what the last one cost says nothing of this.
    stepBytes_ = kFirstStepBytes;
    styledEnd_ = 0;
    changedEnd_ = 0;
    forgetPending();
}

void LexerBridge::textChanged(int position, int modificationType, int length, int linesAdded) {
    const bool inserted = (modificationType & B::SC_MOD_INSERTTEXT) != 0;
    if (!inserted && (modificationType & B::SC_MOD_DELETETEXT) == 0) {
        return;
    }
    // Where a later position moves to.
    const auto moved = [&](long at) {
        if (at <= position) {
            return at;
        }
        return inserted ? at + length : std::max<long>(position, at - length);
    };
    // Text past the styled lines is styled when styling reaches it anyway.
    changedEnd_ = position < styledEnd_ ? std::max<long>(moved(changedEnd_), position + (inserted ? length : 0))
                                        : moved(changedEnd_);
    // Lines added or removed shift the lexer's states of the lines after.
    styledEnd_ = linesAdded != 0 ? std::min<long>(styledEnd_, position) : moved(styledEnd_);
}

std::string LexerBridge::lineStartState(long line) const {
    const auto* styler = dynamic_cast<const Scintilla::CustomLexer*>(lexer(false));
    const char* state = styler ? styler->lineState(static_cast<size_t>(line)) : nullptr;
    return state ? state : std::string();
}

void LexerBridge::setLanguage(const std::string& languageId) {
    styledEnd_ = 0;
    changedEnd_ = 0;
    if (Scintilla::ILexer5* styler = lexer(false)) {
        styler->PropertySet(kLanguageProperty, languageId.c_str());
    }
}

void LexerBridge::restyle() {
    if (!attached_) {
        return;
    }
    // Style what the view shows now; Scintilla asks for the rest as it is
    // scrolled into view.
    const long firstLine = view_.SendScintilla(B::SCI_DOCLINEFROMVISIBLE,
                                               static_cast<unsigned long>(view_.SendScintilla(B::SCI_GETFIRSTVISIBLELINE)));
    const long lastLine = firstLine + view_.SendScintilla(B::SCI_LINESONSCREEN) + 1;
    long end = view_.SendScintilla(B::SCI_POSITIONFROMLINE, static_cast<unsigned long>(lastLine + 1));
    if (end < 0) {
        end = view_.SendScintilla(B::SCI_GETLENGTH);
    }
    startAfresh();
    view_.SendScintilla(B::SCI_COLOURISE, 0L, end);
}

void LexerBridge::styleNeeded(int endPosition) { styleTowards(endPosition); }

void LexerBridge::styleLineNow(long position) {
    const auto line = static_cast<unsigned long>(view_.SendScintilla(B::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position)));
    const long start = view_.SendScintilla(B::SCI_POSITIONFROMLINE, line);
    const long end = view_.SendScintilla(B::SCI_GETLINEENDPOSITION, line);
    if (end - start >= kLongLineBytes && view_.SendScintilla(B::SCI_GETENDSTYLED) >= start) {
        styleTowards(end);
    }
}

void LexerBridge::styleTowards(long endPosition) {
    const long length = view_.SendScintilla(B::SCI_GETLENGTH);
    endPosition = std::min(endPosition, length);
    const long lineCount = view_.SendScintilla(B::SCI_GETLINECOUNT);
    Scintilla::ILexer5* styler = attached_ ? lexer(true) : nullptr;
    QElapsedTimer clock;
    clock.start();
    const long endStyled = view_.SendScintilla(B::SCI_GETENDSTYLED);
    long start = view_.SendScintilla(B::SCI_POSITIONFROMLINE,
                                     static_cast<unsigned long>(view_.SendScintilla(B::SCI_LINEFROMPOSITION, static_cast<unsigned long>(endStyled))));
    while (start < endPosition) {
        // Whole lines, from the one at start through the one holding the
        // step's last byte.
        long stepEnd = std::min(endPosition, start + stepBytes_);
        // A step ends at the last changed line, so that the lines after it
        // may stand.
        if (styler && changedEnd_ > start && changedEnd_ < stepEnd) {
            stepEnd = changedEnd_;
        }
        const long lastLine = view_.SendScintilla(B::SCI_LINEFROMPOSITION, static_cast<unsigned long>(stepEnd - 1));
        const long lastLineEnd = view_.SendScintilla(B::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(lastLine));
        long next = lastLine + 1 < lineCount ? view_.SendScintilla(B::SCI_POSITIONFROMLINE, static_cast<unsigned long>(lastLine + 1)) : length;
        // Past every change, the styled lines after this step stand when the
        // next one starts as it did.
        const bool mayStand = styler && next > changedEnd_ && next < styledEnd_;
        const std::string startedAs = mayStand ? lineStartState(lastLine + 1) : std::string();
        const qint64 stepStarted = clock.nsecsElapsed();
        if (styler) {
            styler->Lex(static_cast<Sci_PositionU>(start), lastLineEnd - start, 0, document_.get());
        } else {
            document_->StartStyling(start);
            document_->SetStyleFor(lastLineEnd - start, 0);
        }
        document_->flush();
        // The lexer leaves line ends unstyled; mark them done so that
        // Scintilla does not ask for the same lines again.
        const long reached = view_.SendScintilla(B::SCI_GETENDSTYLED);
        if (reached < next) {
            view_.SendScintilla(B::SCI_STARTSTYLING, static_cast<unsigned long>(reached), 0L);
            view_.SendScintilla(B::SCI_SETSTYLING, static_cast<unsigned long>(next - reached), 0L);
        }
        if (mayStand && !startedAs.empty() && lineStartState(lastLine + 1) == startedAs) {
            view_.SendScintilla(B::SCI_STARTSTYLING, static_cast<unsigned long>(styledEnd_), 0L);
            next = styledEnd_;
        }
        if (styler) {
            styledEnd_ = std::max(styledEnd_, next);
            if (next >= changedEnd_) {
                changedEnd_ = 0;
            }
        }
        const qint64 stepTook = clock.nsecsElapsed() - stepStarted;
        // Grow only on a step of full size: the short steps of typing (a line
        // or a screen of cheap text) say nothing of what a jump will cost.
        if (stepTook > sliceNanoseconds_ / 4) {
            stepBytes_ = std::max(1L, stepBytes_ / 2);
        } else if (stepTook < sliceNanoseconds_ / 16 && lastLineEnd - start >= stepBytes_) {
            stepBytes_ = std::min(1L << 20, stepBytes_ * 2);
        }
        start = next;
        if (start < endPosition && clock.nsecsElapsed() >= sliceNanoseconds_) {
            pendingEnd_ = std::max(pendingEnd_, endPosition);
            nextSlice_.start();
            return;
        }
    }
    if (start >= pendingEnd_) {
        forgetPending();
    } else if (pendingEnd_ > 0) {
        nextSlice_.start();
    }
}
