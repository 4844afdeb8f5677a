// Keys typed inside a line are styled as the key goes in, and leave every
// byte of the line in the style that styling the final text afresh gives,
// long lines cut into pieces included.
#include "app/editor/note_view.h"

#include <Qsci/qsciscintillabase.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

using B = QsciScintillaBase;

namespace {

long send(NoteView& view, unsigned int message, uintptr_t w = 0, intptr_t l = 0) {
    return view.scintillaView()->SendScintilla(message, w, l);
}

// Shows the text as a note and styles all of it.
void showStyled(NoteView& view, const QString& text, const QString& id, const QString& language) {
    view.update(text, id, language);
    send(view, B::SCI_COLOURISE, 0, -1);
    QElapsedTimer ceiling;
    ceiling.start();
    while (send(view, B::SCI_GETENDSTYLED) < send(view, B::SCI_GETLENGTH) && ceiling.elapsed() < 60'000) {
        QApplication::processEvents();
    }
    ASSERT_EQ(send(view, B::SCI_GETENDSTYLED), send(view, B::SCI_GETLENGTH));
}

std::vector<int> lineStyles(NoteView& view, long line) {
    const long start = send(view, B::SCI_POSITIONFROMLINE, static_cast<uintptr_t>(line));
    const long end = send(view, B::SCI_GETLINEENDPOSITION, static_cast<uintptr_t>(line));
    std::vector<int> styles;
    for (long at = start; at < end; ++at) styles.push_back(static_cast<int>(send(view, B::SCI_GETSTYLEAT, static_cast<uintptr_t>(at))));
    return styles;
}

TEST(LongLineTyping, KeysLeaveTheStylesOfAFreshStyling) {
    struct Key {
        double at;  // where in the line, as a share of its length
        Qt::Key key;
    };
    struct Case {
        const char* name;
        QString line;
        QString language;
    };
    const std::vector<Key> keys = {{0, Qt::Key_X}, {0.5, Qt::Key_Y}, {0.5, Qt::Key_Space},
                                  {0.5, Qt::Key_Backspace}, {0.5, Qt::Key_Delete}, {1, Qt::Key_Z}};
    const std::vector<Case> cases = {
        // Past the length the lexer styles: plain, cut into pieces.
        {"long code line", QStringLiteral("int value = compute(a, \"text\"); // note ").repeated(800), QStringLiteral("C++")},
        {"long emoji line", QStringLiteral("\U0001F600\U0001F60E\U0001F602\u4E2D").repeated(3000), QStringLiteral("Plain Text")},
        // Highlighted, with runs of one style long enough to be cut.
        {"highlighted line", QStringLiteral("key = %1 value ; %2").arg(QString(300, QChar('v')), QString(200, QChar('c'))).repeated(6),
         QStringLiteral("INI")},
    };
    const QString lineAround = QStringLiteral("int before = 1;\n%1\nint after = 2;\n");
    int note = 0;
    for (const Case& c : cases) {
        NoteView typed(QString(), std::nullopt, nullptr, true);
        showStyled(typed, lineAround.arg(c.line), QString::number(++note), c.language);
        for (const Key& key : keys) {
            const long start = send(typed, B::SCI_POSITIONFROMLINE, 1);
            const long end = send(typed, B::SCI_GETLINEENDPOSITION, 1);
            const auto position = send(typed, B::SCI_POSITIONBEFORE, static_cast<uintptr_t>(start + 1 + static_cast<long>((end - start - 1) * key.at)));
            send(typed, B::SCI_GOTOPOS, static_cast<uintptr_t>(position));
            QTest::keyClick(typed.scintillaView(), key.key);
            // Styled with the key, before any paint asks.
            EXPECT_GE(send(typed, B::SCI_GETENDSTYLED), send(typed, B::SCI_GETLINEENDPOSITION, 1)) << c.name << " key " << key.key;

            NoteView fresh(QString(), std::nullopt, nullptr, true);
            showStyled(fresh, typed.controlledValue(), QStringLiteral("fresh"), c.language);
            ASSERT_EQ(lineStyles(typed, 1), lineStyles(fresh, 1)) << c.name << " key " << key.key << " at " << key.at;
        }
    }
}

}  // namespace
