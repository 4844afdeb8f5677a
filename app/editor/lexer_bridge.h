#pragma once
#include <QObject>

#include <memory>
#include <string>

class QsciScintillaBase;
class ScintillaDocument;

// Hands the styling of a Scintilla view to the process-wide highlighting
// lexer: the view's document uses container styling, and every request for
// styles runs the lexer over the lines asked for, reading and styling the
// document through a ScintillaDocument.
class LexerBridge : public QObject {
    Q_OBJECT
public:
    explicit LexerBridge(QsciScintillaBase& view);
    ~LexerBridge() override;

    // The current document is styled by the lexer from now on.
    void attachLexer();
    // The current document gets no styles at all.
    void attachNone();
    bool lexerAttached() const { return attached_; }

    // Selects the lexer's grammar; the caller restyles when the document
    // stays on display.
    void setLanguage(const std::string& languageId);
    // Styles the document again from its start, at once as far as the view
    // shows it, the rest when it is scrolled to.
    void restyle();

private:
    void styleNeeded(int endPosition);

    QsciScintillaBase& view_;
    std::unique_ptr<ScintillaDocument> document_;
    bool attached_ = false;
};
