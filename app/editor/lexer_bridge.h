#pragma once
#include <QObject>
#include <QTimer>

#include <memory>
#include <string>

class QsciScintillaBase;
class ScintillaDocument;
namespace Scintilla {
class ILexer5;
}

// Hands the styling of a Scintilla view to the process-wide highlighting
// lexer: the view's document uses container styling, and every request for
// styles runs the lexer over the lines asked for, reading and styling the
// document through a ScintillaDocument. A request is served in slices of a
// few milliseconds: what one slice leaves is styled in the next turns of the
// event loop, so keys and paints come between; text shows at once and its
// colours follow.
class LexerBridge : public QObject {
    Q_OBJECT
public:
    // Styles with lexer, or with the process-wide lexer when it is null.
    explicit LexerBridge(QsciScintillaBase& view, Scintilla::ILexer5* lexer = nullptr);
    ~LexerBridge() override;

    // The current document is styled by the lexer from now on.
    void attachLexer();
    // The current document is shown in the plain style only.
    void attachNone();
    bool lexerAttached() const { return attached_; }

    // Selects the lexer's grammar; the caller restyles when the document
    // stays on display.
    void setLanguage(const std::string& languageId);
    // Styles the document again from its start: the first slice at once,
    // from where the view shows, the rest as the event loop turns.
    void restyle();

    // Styles the line holding position at once when it is long and the
    // lines before it are styled. Called as an edit inside the line goes in,
    // it gives the line its styles before Scintilla lays it out for the
    // caret, so that the paint after finds that layout current.
    static constexpr long kLongLineBytes = 2048;
    void styleLineNow(long position);

    // The time one slice may take before it hands back to the event loop.
    void setSliceNanoseconds(qint64 nanoseconds) { sliceNanoseconds_ = nanoseconds; }
    // True while part of a request is still waiting for its slice.
    bool stylingPending() const { return pendingEnd_ > 0; }

private:
    void styleNeeded(int endPosition);
    void textChanged(int position, int modificationType, int length, int linesAdded);
    // The stored start state of the line, empty when there is none.
    std::string lineStartState(long line) const;
    void styleTowards(long endPosition);
    void forgetPending();
    void startAfresh();
    Scintilla::ILexer5* lexer(bool create) const;

    QsciScintillaBase& view_;
    std::unique_ptr<ScintillaDocument> document_;
    Scintilla::ILexer5* lexer_;
    bool attached_ = false;
    qint64 sliceNanoseconds_ = 8'000'000;
    // Bytes the next step styles before the clock is read again; follows
    // what the last step cost, so that one step stays well inside a slice.
    // The first is small, so that a note whose lines are slow to highlight
    // does not hold the window in its very first step; cheap text doubles
    // it within a few steps.
    static constexpr long kFirstStepBytes = 256;
    long stepBytes_ = kFirstStepBytes;
    long pendingEnd_ = 0;
    // Styles before styledEnd_ were given by the lexer in order from the
    // note's start, and the lexer's line states before it still belong to
    // their lines, except for text changed since, which lies before
    // changedEnd_ (0: none).
    long styledEnd_ = 0;
    long changedEnd_ = 0;
    QTimer nextSlice_;
};
