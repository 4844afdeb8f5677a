#include "app/editor/lexer_bridge.h"

#include <Qsci/qsciscintillabase.h>

using B = QsciScintillaBase;

class ScintillaDocument {};

LexerBridge::LexerBridge(QsciScintillaBase& view) : QObject(&view), view_(view) {
    connect(&view_, &QsciScintillaBase::SCN_STYLENEEDED, this, &LexerBridge::styleNeeded);
}

LexerBridge::~LexerBridge() = default;

void LexerBridge::attachLexer() {
    view_.SendScintilla(B::SCI_SETLEXER, static_cast<unsigned long>(B::SCLEX_CONTAINER));
    attached_ = true;
}

void LexerBridge::attachNone() {
    view_.SendScintilla(B::SCI_SETLEXER, static_cast<unsigned long>(B::SCLEX_NULL));
    attached_ = false;
}

void LexerBridge::setLanguage(const std::string&) {}

void LexerBridge::restyle() {}

void LexerBridge::styleNeeded(int endPosition) {
    if (!attached_) {
        return;
    }
    // Without a lexer everything keeps the default style.
    const long start = view_.SendScintilla(B::SCI_GETENDSTYLED);
    view_.SendScintilla(B::SCI_STARTSTYLING, static_cast<unsigned long>(start), 0L);
    view_.SendScintilla(B::SCI_SETSTYLING, static_cast<unsigned long>(endPosition - start), 0L);
}
