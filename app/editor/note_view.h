#pragma once
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QsciScintillaBase;
class LexerBridge;
class TextHandover;

// The editor of the notes window: one Scintilla view that shows the body of
// the selected note. Each shown note gets a fresh document; notes below the
// size bound are highlighted by the process-wide lexer. A user's edit stays
// in the view and is reported through onChange with the whole text; update()
// sends the view only what differs from what it shows. A long note's text
// reaches a new document in slices over a few turns of the event loop
// (TextHandover); a key, a click or anything that needs the whole text hands
// over the rest first, and nothing is reported before the whole text is in.
class NoteView : public QWidget {
    Q_OBJECT
public:
    using OnChange = std::function<void(const QString&)>;

    NoteView(const QString& value, const std::optional<QString>& noteId, OnChange onChange,
             bool highlightingEnabled, QWidget* parent = nullptr);
    ~NoteView() override;

    // Shows a note: another id attaches a new document, another language
    // restyles, another text replaces the whole text.
    void update(const std::optional<QString>& text, const std::optional<QString>& noteId, const QString& languageId);

    bool useTabs() const { return useTabs_; }
    void setUseTabs(bool useTabs);
    int tabWidth() const { return tabWidth_; }
    void setTabWidth(int tabWidth);
    void applyTabSettings();

    // Every style's font; size in pixels.
    void setFont(const QString& fontName, int pixelSize);
    const QString& fontName() const { return fontName_; }

    // Case-insensitive search from the selection; selects and scrolls to the
    // match. False when there is none.
    bool findAndHighlight(const QString& text, bool backwards, bool wrap);

    // The editor's own text history. undo()/redo() report the resulting text
    // through onChange once, like any edit.
    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    void emptyUndoBuffer();
    // Keyboard focus into the editor.
    void grabFocus();
    // Drops the selection but keeps the caret where it is, and the next
    // search starts there.
    void collapseSelectionAtCaret();
    // The next search starts at the selection's start; the selection goes,
    // leaving one empty selection at the start of the text.
    void anchorSearchAndClearSelections();
    // Scintilla's wrap mode (SC_WRAP_*).
    void setWrapMode(int scintillaWrapMode);
    // The widget that takes the keyboard focus, for the window's focus order.
    QWidget* editorWidget() const;

    // Messages go through here, so that tests can watch them.
    long send(unsigned int message, uintptr_t wParam = 0, intptr_t lParam = 0) const;
    void setMessageObserver(std::function<void(unsigned int)> observer) { messageObserver_ = std::move(observer); }

    QsciScintillaBase* scintillaView() const { return scintillaView_; }
    const QString& controlledValue() const { return controlledValue_; }
    void setControlledValue(const QString& value) { controlledValue_ = value; }
    const std::optional<QString>& noteId() const { return noteId_; }
    const QString& currentLanguageId() const { return currentLanguageId_; }
    bool highlightingEnabled() const { return highlightingEnabled_; }
    // True when the shown note is styled by the highlighting lexer.
    bool highlighted() const;
    // True while a long note's text is still going over to the view.
    bool handingOver() const;
    bool notificationLock() const { return notificationLock_; }
    void setNotificationLock(bool locked) { notificationLock_ = locked; }
    void setOnChange(OnChange onChange) { onChange_ = std::move(onChange); }

    static constexpr int marginLeft = 20;
    static constexpr int marginRight = 20;
    static constexpr int defaultFontSize = 13;
    static constexpr qsizetype highlightLimit = 500'000;
    static constexpr int positionCacheEntries = 1 << 18;

protected:
    // Ctrl+Tab and Ctrl+Shift+Tab in the Scintilla view move the keyboard
    // focus to the window's next or previous widget; Tab itself indents.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpViews();
    void setUpConstraints();
    void applyStyles();
    void applyKeyBindings();
    void sendLanguage(const QString& languageId);
    // What reads or edits the whole text waits for the rest of a long note.
    void finishHandover();
    void textDidChange(long position, long linesAdded);
    void reportIfChanged();

    QString controlledValue_;
    std::optional<QString> noteId_;
    OnChange onChange_;
    QString fontName_;
    QsciScintillaBase* scintillaView_;
    std::unique_ptr<LexerBridge> lexerBridge_;
    TextHandover* handover_;
    bool useTabs_ = false;
    int tabWidth_ = 2;
    bool notificationLock_ = false;
    QString currentLanguageId_ = QStringLiteral("Plain Text");
    bool highlightingEnabled_;
    std::function<void(unsigned int)> messageObserver_;
};

// "syntaxHighlightingEnabled", read once per process: true when absent.
bool syntaxHighlightingEnabled();
