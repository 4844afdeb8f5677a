#include "app/editor/lexer_bridge.h"

#include "app/editor/scintilla_document.h"
#include "highlight/lexer/lexer_owner.h"

#include <Qsci/qsciscintillabase.h>

using B = QsciScintillaBase;

namespace {

constexpr const char* kLanguageProperty = "lexer.quill.language.id";

// The one lexer owner of the process, made the first time a document is
// styled (it builds every grammar then) and kept for the whole run.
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

LexerBridge::LexerBridge(QsciScintillaBase& view)
    : QObject(&view), view_(view), document_(std::make_unique<ScintillaDocument>(view)) {
    connect(&view_, &QsciScintillaBase::SCN_STYLENEEDED, this, &LexerBridge::styleNeeded);
}

LexerBridge::~LexerBridge() = default;

void LexerBridge::attachLexer() {
    sharedLexer(true);
    view_.SendScintilla(B::SCI_SETLEXER, static_cast<unsigned long>(B::SCLEX_CONTAINER));
    attached_ = true;
}

void LexerBridge::attachNone() {
    view_.SendScintilla(B::SCI_SETLEXER, static_cast<unsigned long>(B::SCLEX_NULL));
    attached_ = false;
}

void LexerBridge::setLanguage(const std::string& languageId) {
    if (Scintilla::ILexer5* lexer = sharedLexer(false)) {
        lexer->PropertySet(kLanguageProperty, languageId.c_str());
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
    view_.SendScintilla(B::SCI_COLOURISE, 0L, end);
}

void LexerBridge::styleNeeded(int endPosition) {
    if (!attached_) {
        return;
    }
    Scintilla::ILexer5* lexer = sharedLexer(true);
    const long endStyled = view_.SendScintilla(B::SCI_GETENDSTYLED);
    const long line = view_.SendScintilla(B::SCI_LINEFROMPOSITION, static_cast<unsigned long>(endStyled));
    const long start = view_.SendScintilla(B::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    lexer->Lex(static_cast<Sci_PositionU>(start), endPosition - start, 0, document_.get());
    // The lexer leaves line ends unstyled; mark them done so that Scintilla
    // does not ask for the same lines again.
    const long reached = view_.SendScintilla(B::SCI_GETENDSTYLED);
    if (reached < endPosition) {
        view_.SendScintilla(B::SCI_STARTSTYLING, static_cast<unsigned long>(reached), 0L);
        view_.SendScintilla(B::SCI_SETSTYLING, static_cast<unsigned long>(endPosition - reached), 0L);
    }
}
