#include "app/editor/note_view.h"

#include "app/editor/editor_accessibility.h"
#include "app/editor/editor_font.h"
#include "app/editor/editor_tables.h"
#include "app/editor/lexer_bridge.h"
#include "app/editor/scintilla_text.h"
#include "app/editor/style_runs.h"
#include "app/editor/text_handover.h"

#include <Qsci/qsciscintillabase.h>
#include <QKeyEvent>
#include <QVBoxLayout>

using B = QsciScintillaBase;

NoteView::NoteView(const QString& value, const std::optional<QString>& noteId, OnChange onChange,
                   bool highlightingEnabled, QWidget* parent)
    : QWidget(parent),
      controlledValue_(value),
      noteId_(noteId),
      onChange_(std::move(onChange)),
      fontName_(editorFontFamily()),
      scintillaView_(new QsciScintillaBase(this)),
      lexerBridge_(std::make_unique<LexerBridge>(*scintillaView_)),
      handover_(new TextHandover(*scintillaView_)),
      highlightingEnabled_(highlightingEnabled) {
    useLightEditorAccessibility(*scintillaView_);
    setUpViews();
    setUpConstraints();
}

NoteView::~NoteView() = default;

long NoteView::send(unsigned int message, uintptr_t wParam, intptr_t lParam) const {
    if (messageObserver_) {
        messageObserver_(message);
    }
    return scintillaView_->SendScintilla(message, static_cast<unsigned long>(wParam), static_cast<long>(lParam));
}

void NoteView::setUpViews() {
    setAttribute(Qt::WA_StyledBackground, false);
    connect(scintillaView_, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int, const char*, int, int linesAdded) { textDidChange(position, linesAdded); });
    send(B::SCI_SETCODEPAGE, B::SC_CP_UTF8);
    // Only text changes reach the change path; styling passes do not.
    send(B::SCI_SETMODEVENTMASK, B::SC_MOD_INSERTTEXT | B::SC_MOD_DELETETEXT);
    send(B::SCI_SETSCROLLWIDTH, 100);
    send(B::SCI_SETSCROLLWIDTHTRACKING, 1);
    send(B::SCI_SETMARGINLEFT, 0, marginLeft);
    send(B::SCI_SETMARGINRIGHT, 0, marginRight);
    setFont(fontName_, defaultFontSize);
    send(B::SCI_STYLESETBACK, B::STYLE_DEFAULT, 0x000000);
    send(B::SCI_STYLESETFORE, B::STYLE_DEFAULT, 0xFFFFFF);
    send(B::SCI_SETSELBACK, 1, 0x8F2F00);
    send(B::SCI_SETCARETFORE, 0xFFFFFF);
    send(B::SCI_STYLECLEARALL);
    send(B::SCI_SETMULTIPLESELECTION, 1);
    send(B::SCI_SETMULTIPASTE, B::SC_MULTIPASTE_EACH);
    send(B::SCI_SETADDITIONALSELECTIONTYPING, 1);
    send(B::SCI_SETEXTRAASCENT, 0);
    send(B::SCI_SETEXTRADESCENT, 0);
    send(B::SCI_SETMARGINS, 0);
    // Room for the widths of every short piece of a long line (style_runs.h),
    // so that a key in it measures only the pieces it changed.
    send(B::SCI_SETPOSITIONCACHE, positionCacheEntries);
    applyTabSettings();
    applyKeyBindings();
    scintillaView_->installEventFilter(this);
    scintillaView_->viewport()->installEventFilter(this);
    // The first document has no lexer until a note is shown.
    lexerBridge_->attachNone();
}

void NoteView::setUpConstraints() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scintillaView_);
    setFocusProxy(scintillaView_);
}

void NoteView::applyKeyBindings() {
    for (const auto& [key, command] : noteViewKeyBindings()) {
        send(B::SCI_ASSIGNCMDKEY, static_cast<uintptr_t>(key), command);
    }
}

bool NoteView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::Drop:
        // The user acts on the note: it must hold its whole text first, so
        // that an edit lands where it was aimed and is saved with the rest.
        finishHandover();
        break;
    default:
        break;
    }
    if (watched == scintillaView_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const bool tabKey = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        // Platforms report Shift+Tab as Backtab, with or without Shift.
        if (tabKey && (modifiers & ~Qt::ShiftModifier) == Qt::ControlModifier) {
            const bool backwards = key->key() == Qt::Key_Backtab || modifiers.testFlag(Qt::ShiftModifier);
            focusNextPrevChild(!backwards);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NoteView::setUseTabs(bool useTabs) {
    useTabs_ = useTabs;
    applyTabSettings();
}

void NoteView::setTabWidth(int tabWidth) {
    tabWidth_ = tabWidth;
    applyTabSettings();
}

void NoteView::applyTabSettings() {
    send(B::SCI_SETTABWIDTH, static_cast<uintptr_t>(tabWidth_));
    send(B::SCI_SETTABINDENTS, 1);
    send(B::SCI_SETBACKSPACEUNINDENTS, 1);
    send(B::SCI_SETUSETABS, useTabs_ ? 1 : 0);
}

void NoteView::setFont(const QString& fontName, int pixelSize) {
    const QByteArray family = fontName.toUtf8();
    const int hundredths = scintillaSizeHundredths(pixelSize, logicalDpiY());
    for (int style = 0; style <= B::STYLE_MAX; ++style) {
        send(B::SCI_STYLESETFONT, static_cast<uintptr_t>(style), reinterpret_cast<intptr_t>(family.constData()));
        send(B::SCI_STYLESETSIZEFRACTIONAL, static_cast<uintptr_t>(style), hundredths);
        send(B::SCI_STYLESETBOLD, static_cast<uintptr_t>(style), 0);
        send(B::SCI_STYLESETITALIC, static_cast<uintptr_t>(style), 0);
    }
}

void NoteView::applyStyles() {
    if (!highlightingEnabled_) {
        lexerBridge_->attachNone();
        return;
    }
    lexerBridge_->attachLexer();
    for (const auto& [style, colour] : noteViewStyleColors()) {
        send(B::SCI_STYLESETFORE, static_cast<uintptr_t>(style), colour);
        for (int twin = 1; twin <= kTwinCount; ++twin) {
            send(B::SCI_STYLESETFORE, static_cast<uintptr_t>(twinStyle(style, twin)), colour);
        }
    }
}

void NoteView::sendLanguage(const QString& languageId) {
    currentLanguageId_ = languageId;
    const QByteArray value = languageId.toUtf8();
    send(B::SCI_SETPROPERTY, reinterpret_cast<uintptr_t>("lexer.quill.language.id"),
         reinterpret_cast<intptr_t>(value.constData()));
    lexerBridge_->setLanguage(value.toStdString());
}

void NoteView::finishHandover() { handover_->finish(); }

bool NoteView::handingOver() const { return handover_->busy(); }

void NoteView::update(const std::optional<QString>& text, const std::optional<QString>& noteId, const QString& languageId) {
    bool newDocument = false;
    if (noteId != noteId_) {
        // The rest of the previous note goes with its document.
        handover_->cancel();
        send(B::SCI_SETDOCPOINTER, 0, 0);
        // The scroll is the view's, not the document's: another note opens
        // at its start, not beside the end of the line typed last.
        send(B::SCI_SETXOFFSET, 0);
        // A new document starts in Scintilla's default code page.
        send(B::SCI_SETCODEPAGE, B::SC_CP_UTF8);
        applyTabSettings();
        if (!text || hasFewerGraphemesThan(*text, highlightLimit)) {
            applyStyles();
        } else {
            lexerBridge_->attachNone();
        }
        sendLanguage(languageId);
        noteId_ = noteId;
        newDocument = true;
    }
    if (languageId != currentLanguageId_) {
        sendLanguage(languageId);
        lexerBridge_->restyle();
    }
    if (!text) {
        return;
    }
    if (!newDocument && *text == controlledValue_) {
        return;
    }
    controlledValue_ = *text;
    if (newDocument && text->size() >= TextHandover::kSlicedUnits) {
        handover_->start(*text);
        return;
    }
    // Undo must never go back to a part of the text.
    finishHandover();
    notificationLock_ = true;
    setScintillaText(*scintillaView_, *text);
    if (newDocument) {
        send(B::SCI_EMPTYUNDOBUFFER);
    }
    notificationLock_ = false;
}

void NoteView::textDidChange(long position, long linesAdded) {
    if (notificationLock_ || handover_->busy()) {
        return;
    }
    // Laying out a long line is what a key in it costs: one layout, not a
    // second for the paint's restyle.
    if (linesAdded == 0) {
        lexerBridge_->styleLineNow(position);
    }
    reportIfChanged();
}

void NoteView::reportIfChanged() {
    // A part of the text is never reported, so never saved.
    if (handover_->busy()) {
        return;
    }
    const QString text = scintillaText(*scintillaView_);
    if (text == controlledValue_) {
        return;
    }
    controlledValue_ = text;
    if (onChange_) {
        onChange_(text);
    }
}

bool NoteView::canUndo() const { return send(B::SCI_CANUNDO) != 0; }
bool NoteView::canRedo() const { return send(B::SCI_CANREDO) != 0; }
void NoteView::emptyUndoBuffer() { send(B::SCI_EMPTYUNDOBUFFER); }

void NoteView::collapseSelectionAtCaret() {
    // Not SCI_CLEARSELECTIONS: that puts the caret at the start of the text.
    send(B::SCI_SETEMPTYSELECTION, static_cast<uintptr_t>(send(B::SCI_GETCURRENTPOS)));
    send(B::SCI_SEARCHANCHOR);
}

void NoteView::anchorSearchAndClearSelections() {
    send(B::SCI_SEARCHANCHOR);
    send(B::SCI_CLEARSELECTIONS);
}

void NoteView::setWrapMode(int scintillaWrapMode) {
    send(B::SCI_SETWRAPMODE, static_cast<uintptr_t>(scintillaWrapMode));
}

QWidget* NoteView::editorWidget() const { return scintillaView_; }

void NoteView::grabFocus() {
    send(B::SCI_GRABFOCUS);
    // Scintilla's own focus request does not move Qt's keyboard focus.
    scintillaView_->setFocus(Qt::OtherFocusReason);
}

void NoteView::undo() {
    finishHandover();
    // One report for the whole step, however many changes it replays.
    notificationLock_ = true;
    send(B::SCI_UNDO);
    notificationLock_ = false;
    reportIfChanged();
}

void NoteView::redo() {
    finishHandover();
    notificationLock_ = true;
    send(B::SCI_REDO);
    notificationLock_ = false;
    reportIfChanged();
}

bool NoteView::findAndHighlight(const QString& text, bool backwards, bool wrap) {
    if (text.isEmpty()) {
        return false;
    }
    finishHandover();
    const QByteArray needle = text.toUtf8();
    const long selectionStart = send(B::SCI_GETSELECTIONSTART);
    const long selectionEnd = send(B::SCI_GETSELECTIONEND);
    const unsigned int searchMessage = backwards ? B::SCI_SEARCHPREV : B::SCI_SEARCHNEXT;
    // A forward search starts after the current match, a backward one before it.
    const long anchor = backwards ? selectionStart : selectionEnd;
    send(B::SCI_SETSEL, static_cast<uintptr_t>(anchor), anchor);
    send(B::SCI_SEARCHANCHOR);
    long found = send(searchMessage, 0, reinterpret_cast<intptr_t>(needle.constData()));
    if (found < 0 && wrap) {
        const long restart = backwards ? send(B::SCI_GETLENGTH) : 0;
        send(B::SCI_SETSEL, static_cast<uintptr_t>(restart), restart);
        send(B::SCI_SEARCHANCHOR);
        found = send(searchMessage, 0, reinterpret_cast<intptr_t>(needle.constData()));
    }
    if (found < 0) {
        send(B::SCI_SETSEL, static_cast<uintptr_t>(selectionStart), selectionEnd);
        return false;
    }
    send(B::SCI_SCROLLCARET);
    return true;
}

bool NoteView::highlighted() const { return lexerBridge_->lexerAttached(); }
