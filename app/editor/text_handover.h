#pragma once
#include <QObject>
#include <QString>
#include <QTimer>

class QsciScintillaBase;

// Hands a long text to a view's new, empty document a slice at a time, one
// short turn of the event loop after another, so that opening a long note
// never holds the window while Scintilla takes in the whole text: the first
// slice shows at once, the rest follows within moments. Until the last slice
// is in, the document is read-only and keeps no undo history; finish()
// hands over the rest at once, for anything that needs the whole text.
class TextHandover : public QObject {
    Q_OBJECT
public:
    explicit TextHandover(QsciScintillaBase& view);

    // Texts shorter than this go over whole.
    static constexpr qsizetype kSlicedUnits = 1 << 17;
    // A slice's most UTF-16 units.
    static constexpr qsizetype kSliceUnits = 1 << 15;
    // Starts the handover of text into the view's empty document; the first
    // slice goes over before it returns.
    void start(const QString& text);
    void finish();
    // Drops what is left, for a document that is going.
    void cancel();
    // True from start() until the last slice is in.
    bool busy() const { return busy_; }

private:
    void handSlices(qint64 budgetNanoseconds);
    void handSlice();
    // Another turn while text is left; else the document becomes editable.
    void goOnOrEnd();
    void stop();

    QsciScintillaBase& view_;
    QString text_;
    qsizetype handed_ = 0;
    bool busy_ = false;
    // The time one turn may spend handing over slices.
    static constexpr qint64 kTurnNanoseconds = 8'000'000;
    QTimer nextTurn_;
};
