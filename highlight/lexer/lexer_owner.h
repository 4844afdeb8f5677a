#pragma once
#include "highlight/engine/scintilla_interfaces.h"

namespace Scintilla {
class CustomLexer;
}

// Owns the one lexer of the process and hands it to the editor.
class MyCppWrapper {
public:
    MyCppWrapper();
    ~MyCppWrapper();
    MyCppWrapper(const MyCppWrapper&) = delete;
    MyCppWrapper& operator=(const MyCppWrapper&) = delete;

    // The same pointer on every call, never null.
    Scintilla::ILexer5* getLexer() const;

private:
    Scintilla::CustomLexer* cppObject;
};
