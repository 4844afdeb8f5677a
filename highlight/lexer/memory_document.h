#pragma once
#include <string>
#include <vector>

#include "highlight/engine/scintilla_interfaces.h"

// A document held in memory with the line rules of the editor: lines end at
// LF, CR LF or a lone CR, so N line ends make N + 1 lines. Used by tests,
// benchmarks and highlight-dump to lex without an editor.
class MemoryDocument final : public Scintilla::IDocument {
public:
    explicit MemoryDocument(std::string text);

    Sci_Position LineFromPosition(Sci_Position position) const override;
    Sci_Position Length() const override;
    Sci_Position LineStart(Sci_Position line) const override;
    Sci_Position LineEnd(Sci_Position line) const override;
    void GetCharRange(char* buffer, Sci_Position position, Sci_Position length) const override;
    void StartStyling(Sci_Position position) override;
    bool SetStyleFor(Sci_Position length, char style) override;

    size_t lineCount() const { return lineStarts.size(); }
    const std::string& text() const { return content; }
    // One style per byte; end-of-line bytes and unstyled bytes hold -1.
    const std::vector<int>& styles() const { return byteStyles; }
    // The styles of a line's text, without its end-of-line bytes.
    std::vector<int> lineStyles(size_t line) const;
    int styleCalls() const { return setStyleCalls; }

private:
    std::string content;
    std::vector<Sci_Position> lineStarts;
    std::vector<int> byteStyles;
    Sci_Position stylingPosition = 0;
    int setStyleCalls = 0;
};
