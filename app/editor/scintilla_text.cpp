#include "app/editor/scintilla_text.h"

#include "platform/exact_utf8.h"

#include <Qsci/qsciscintillabase.h>
#include <QTextBoundaryFinder>

QString scintillaText(const QsciScintillaBase& view) {
    const long length = view.SendScintilla(QsciScintillaBase::SCI_GETTEXTLENGTH);
    if (length <= 0) {
        return QString();
    }
    const auto* bytes = static_cast<const char*>(view.SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    // A leading U+FEFF is part of the note, not a byte-order mark.
    return bytes ? platform::fromUtf8Exactly(QByteArrayView(bytes, length)) : QString();
}

void setScintillaText(QsciScintillaBase& view, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    using B = QsciScintillaBase;
    view.SendScintilla(B::SCI_BEGINUNDOACTION);
    view.SendScintilla(B::SCI_SETTARGETSTART, 0UL, 0L);
    view.SendScintilla(B::SCI_SETTARGETEND, static_cast<unsigned long>(view.SendScintilla(B::SCI_GETLENGTH)), 0L);
    view.SendScintilla(B::SCI_REPLACETARGET, static_cast<unsigned long>(bytes.size()), bytes.constData());
    view.SendScintilla(B::SCI_ENDUNDOACTION);
}

bool hasFewerGraphemesThan(const QString& text, qsizetype limit) {
    // A grapheme holds at least one UTF-16 unit, so a short text needs no walk.
    if (text.size() < limit) {
        return true;
    }
    // Two ASCII characters always have a grapheme boundary between them,
    // except CR LF: counting those boundaries settles most long texts
    // without the finder's walk.
    qsizetype atLeast = 1;
    const QChar* units = text.constData();
    for (qsizetype i = 1; i < text.size(); ++i) {
        const char16_t before = units[i - 1].unicode();
        const char16_t unit = units[i].unicode();
        if (before < 0x80 && unit < 0x80 && !(before == u'\r' && unit == u'\n') && ++atLeast >= limit) {
            return false;
        }
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (count < limit && finder.toNextBoundary() != -1) {
        ++count;
    }
    // The finder reports the end of the text as a boundary too, after the
    // last grapheme; the walk counts boundaries after the start.
    return count < limit;
}
