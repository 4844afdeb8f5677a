#pragma once
#include "highlight/engine/scintilla_interfaces.h"

#include <vector>

class QsciScintillaBase;

// The document interface the highlighting lexer reads and styles through,
// answered by messages to a Scintilla view's current document. Styles are
// gathered from StartStyling on and sent in one message, with long runs cut
// (style_runs.h), at the next StartStyling or flush().
class ScintillaDocument final : public Scintilla::IDocument {
public:
    explicit ScintillaDocument(QsciScintillaBase& view) : view_(view) {}

    Sci_Position LineFromPosition(Sci_Position position) const override;
    Sci_Position Length() const override;
    Sci_Position LineStart(Sci_Position line) const override;
    Sci_Position LineEnd(Sci_Position line) const override;
    void GetCharRange(char* buffer, Sci_Position position, Sci_Position length) const override;
    void StartStyling(Sci_Position position) override;
    bool SetStyleFor(Sci_Position length, char style) override;
    const void* Identity() const override;

    // Sends the styles gathered so far.
    void flush();

private:
    QsciScintillaBase& view_;
    Sci_Position stylingStart_ = 0;
    std::vector<char> pending_;
};
