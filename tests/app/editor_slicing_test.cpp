// The real notes window on its own X server: a jump to the end of a note
// whose every line is slow to highlight, then a key. The key goes in while
// the highlighting is still on its way; the colours follow.
#include "app/editor/note_view.h"
#include "app/notes/view_controller.h"
#include "tests/app/notes_window_fixture.h"

#include <Qsci/qsciscintillabase.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

using B = QsciScintillaBase;

namespace {

class EditorSlicingTest : public testsupport::NotesWindowFixture {
protected:
    // Runs the event loop until done() holds or the ceiling passes.
    static bool waitFor(const std::function<bool()>& done, int ceilingMs) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < ceilingMs) QApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
};

TEST_F(EditorSlicingTest, KeyAfterCtrlEndGoesInBeforeTheHighlightingEnds) {
    QString body;
    for (int line = 0; line < 1000; ++line) body += QStringLiteral("Жя").repeated(125) + QLatin1Char('\n');
    {
        auto context = store->newBackgroundContext();
        Note::init(*context, QStringLiteral("slow"), 1e12, 1e12, body, QStringLiteral("INI"), QString());
        saveContext(*context);
    }
    ViewController& content = open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&content));
    content.model().select(QStringLiteral("slow"));
    NoteView& editor = *content.noteView();
    QWidget* keys = editor.scintillaView();
    const auto endStyled = [&editor] { return editor.send(B::SCI_GETENDSTYLED); };
    const auto length = [&editor] { return editor.send(B::SCI_GETLENGTH); };

    QTest::keyClick(keys, Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();  // the jump is painted
    QTest::keyClick(keys, Qt::Key_X);
    const auto noteBody = [&content] {
        for (const NotePtr& note : content.model().notes()) {
            if (note->id == QStringLiteral("slow")) return note->body.value().value_or(QString());
        }
        return QString();
    };
    ASSERT_TRUE(waitFor([&] { return noteBody().endsWith(QLatin1Char('x')); }, 60'000));
    EXPECT_LT(endStyled(), length()) << "the key waited for the whole note to be highlighted";

    // The colours of the lines shown arrive after, slice by slice.
    const long lastLineStart = editor.send(B::SCI_POSITIONFROMLINE, static_cast<uintptr_t>(editor.send(B::SCI_GETLINECOUNT) - 2));
    EXPECT_TRUE(waitFor([&] { return endStyled() > lastLineStart; }, 300'000));
}

}  // namespace
