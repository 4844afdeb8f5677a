#pragma once
#include "highlight/engine/scintilla_interfaces.h"

#include <QMetaObject>

#include <vector>

class QsciScintillaBase;

// The document interface the highlighting lexer reads and styles through,
// answered by messages to a Scintilla view's current document. Styles are
// gathered from StartStyling on and sent in one message, with long runs cut
// (style_runs.h), at the next StartStyling or flush(). A long range styled
// again after an edit sends only the styles that differ from those it got
// last time.
class ScintillaDocument final : public Scintilla::IDocument {
public:
    explicit ScintillaDocument(QsciScintillaBase& view);
    ~ScintillaDocument();
    ScintillaDocument(const ScintillaDocument&) = delete;
    ScintillaDocument& operator=(const ScintillaDocument&) = delete;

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

    // Ranges at least this long are remembered as sent.
    static constexpr size_t kRememberedBytes = 4096;

private:
    void textChanged(Sci_Position position, int modificationType, Sci_Position length);

    QsciScintillaBase& view_;
    Sci_Position stylingStart_ = 0;
    std::vector<char> pending_;
    // The styles of the last long range sent, as the lexer gave them and as
    // cut, moved with every edit since; a changed byte holds kChangedText.
    const void* sentDocument_ = nullptr;
    Sci_Position sentStart_ = 0;
    std::vector<char> sentUncut_;
    std::vector<char> sent_;
    std::vector<char> cut_;
    QMetaObject::Connection edits_;
};
