/*
 * Creates one CustomLexer with the wrapper and deletes it with the wrapper; callers of getLexer
 * borrow the pointer.
 */
#include "highlight/lexer/lexer_owner.h"

#include "highlight/lexer/custom_lexer.h"

MyCppWrapper::MyCppWrapper() : cppObject(new Scintilla::CustomLexer()) {}

MyCppWrapper::~MyCppWrapper() {
    Scintilla::ILexer5* lexer = cppObject;
    delete lexer;
}

Scintilla::ILexer5* MyCppWrapper::getLexer() const { return cppObject; }
