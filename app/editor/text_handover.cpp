#include "app/editor/text_handover.h"

#include <Qsci/qsciscintillabase.h>
#include <QElapsedTimer>

using B = QsciScintillaBase;

namespace {

// Where a slice starting at `start` ends: after a line feed in its second
// half where there is one, never inside a surrogate pair or a CR LF, so that
// the slices together give the bytes the whole text gives.
qsizetype sliceEnd(const QString& text, qsizetype start) {
    constexpr qsizetype kSliceUnits = TextHandover::kSliceUnits;
    const qsizetype end = start + kSliceUnits;
    if (end >= text.size()) return text.size();
    for (qsizetype at = end - 1; at >= start + kSliceUnits / 2; --at)
        if (text[at] == QLatin1Char('\n')) return at + 1;
    if (text[end - 1].isHighSurrogate() || (text[end - 1] == QLatin1Char('\r') && text[end] == QLatin1Char('\n')))
        return end - 1;
    return end;
}

}  // namespace

TextHandover::TextHandover(QsciScintillaBase& view) : QObject(&view), view_(view) {
    nextTurn_.setSingleShot(true);
    nextTurn_.setInterval(0);
    connect(&nextTurn_, &QTimer::timeout, this, [this] { handSlices(kTurnNanoseconds); });
}

void TextHandover::start(const QString& text) {
    cancel();
    text_ = text;
    handed_ = 0;
    busy_ = true;
    // A partial text must not become a step the user could undo back to,
    // nor take an edit in a place the rest would then shift.
    view_.SendScintilla(B::SCI_SETUNDOCOLLECTION, 0UL);
    view_.SendScintilla(B::SCI_SETREADONLY, 1UL);
    handSlice();
    goOnOrEnd();
}

void TextHandover::finish() {
    if (busy_) handSlices(-1);
}

void TextHandover::cancel() {
    if (busy_) stop();
}

void TextHandover::handSlices(qint64 budgetNanoseconds) {
    QElapsedTimer clock;
    clock.start();
    while (handed_ < text_.size() && (budgetNanoseconds < 0 || clock.nsecsElapsed() < budgetNanoseconds)) {
        handSlice();
    }
    goOnOrEnd();
}

void TextHandover::handSlice() {
    const qsizetype end = sliceEnd(text_, handed_);
    const QByteArray bytes = QStringView(text_).sliced(handed_, end - handed_).toUtf8();
    handed_ = end;
    view_.SendScintilla(B::SCI_SETREADONLY, 0UL);
    view_.SendScintilla(B::SCI_APPENDTEXT, static_cast<unsigned long>(bytes.size()), bytes.constData());
    view_.SendScintilla(B::SCI_SETREADONLY, 1UL);
}

void TextHandover::goOnOrEnd() {
    if (handed_ < text_.size()) {
        nextTurn_.start();
        return;
    }
    stop();
    view_.SendScintilla(B::SCI_EMPTYUNDOBUFFER);
}

void TextHandover::stop() {
    nextTurn_.stop();
    text_.clear();
    handed_ = 0;
    view_.SendScintilla(B::SCI_SETREADONLY, 0UL);
    view_.SendScintilla(B::SCI_SETUNDOCOLLECTION, 1UL);
    busy_ = false;
}
