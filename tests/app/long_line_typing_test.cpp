// Keys typed inside a line are styled as the key goes in, and leave every
// byte of the line in the style that styling the final text afresh gives,
// long lines cut into pieces included.
#include "app/editor/lexer_bridge.h"
#include "app/editor/note_view.h"
#include "highlight/lexer/custom_lexer.h"

#include <Qsci/qsciscintillabase.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

using B = QsciScintillaBase;

namespace {

// Sends a message whose arguments are plain numbers; the zero defaults serve queries that take
// none.
long send(NoteView& view, unsigned int message, uintptr_t w = 0, intptr_t l = 0) {
    return view.scintillaView()->SendScintilla(message, w, l);
}

// Shows the text as a note and styles all of it.
void showStyled(NoteView& view, const QString& text, const QString& id, const QString& language) {
    view.update(text, id, language);
    send(view, B::SCI_COLOURISE, 0, -1);
    QElapsedTimer ceiling;
    ceiling.start();
    // Styling may go on from the event loop after the request returns, so events are run until the
    // styled end reaches the text's length. The ceiling of 60 seconds keeps styling that makes no
    // progress from hanging the test.
    while (send(view, B::SCI_GETENDSTYLED) < send(view, B::SCI_GETLENGTH) && ceiling.elapsed() < 60'000) {
        QApplication::processEvents();
    }
    // A failure here returns from this helper alone; the calling test goes on with a partly styled
    // view.
    ASSERT_EQ(send(view, B::SCI_GETENDSTYLED), send(view, B::SCI_GETLENGTH));
}

// Gives one style per byte, not per character, with the line end left out: an emoji of four UTF-8
// bytes adds four entries, so a style that changes within a character shows as well.
std::vector<int> lineStyles(NoteView& view, long line) {
    const long start = send(view, B::SCI_POSITIONFROMLINE, static_cast<uintptr_t>(line));
    const long end = send(view, B::SCI_GETLINEENDPOSITION, static_cast<uintptr_t>(line));
    std::vector<int> styles;
    for (long at = start; at < end; ++at) styles.push_back(static_cast<int>(send(view, B::SCI_GETSTYLEAT, static_cast<uintptr_t>(at))));
    return styles;
}

// The keys of a case go into one view one after another, so each meets the text the earlier ones
// left. After each key a new view gets the same text, and the styles of the long line must agree.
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
    // Past the length the lexer styles: plain, cut into pieces.
    const std::vector<Case> cases = {
        {"long code line", QStringLiteral("int value = compute(a, \"text\"); // note ").repeated(800), QStringLiteral("C++")},
        {"long emoji line", QStringLiteral("\U0001F600\U0001F60E\U0001F602\u4E2D").repeated(3000), QStringLiteral("Plain Text")},
        // Highlighted, with runs of one style long enough to be cut.
    };
    const QString lineAround = QStringLiteral("int before = 1;\n%1\nint after = 2;\n");
    int note = 0;
    for (const Case& c : cases) {
        NoteView typed(QString(), std::nullopt, nullptr, true);
        showStyled(typed, lineAround.arg(c.line), QString::number(++note), c.language);
        for (const Key& key : keys) {
            const long start = send(typed, B::SCI_POSITIONFROMLINE, 1);
            const long end = send(typed, B::SCI_GETLINEENDPOSITION, 1);
            // The line starts at 16. Share 0 gives 17, and the position before that is 16, the
            // line's start. Share 1 gives the line's end, so the caret lands before the last
            // character, not after it. Asking for the position before also brings a share that
            // falls among the bytes of an emoji back to a character boundary.
            const auto position = send(typed, B::SCI_POSITIONBEFORE, static_cast<uintptr_t>(start + 1 + static_cast<long>((end - start - 1) * key.at)));
            send(typed, B::SCI_GOTOPOS, static_cast<uintptr_t>(position));
            QTest::keyClick(typed.scintillaView(), key.key);
            // Styled with the key, before any paint asks.
            EXPECT_GE(send(typed, B::SCI_GETENDSTYLED), send(typed, B::SCI_GETLINEENDPOSITION, 1)) << c.name << " key " << key.key;

            NoteView fresh(QString(), std::nullopt, nullptr, true);
            showStyled(fresh, typed.controlledValue(), QStringLiteral("fresh"), c.language);
            ASSERT_EQ(lineStyles(typed, 1), lineStyles(fresh, 1)) << c.name << " key " << key.key << " at " << key.at;
        }
        // Undone keys are styled when the view asks.
        typed.undo();
        // Two undos may take back several keys, so the comparison below reads the text the
        // document now holds instead of assuming it.
        typed.undo();
        send(typed, B::SCI_COLOURISE, 0, -1);
        NoteView fresh(QString(), std::nullopt, nullptr, true);
        showStyled(fresh, QString::fromUtf8(reinterpret_cast<const char*>(typed.scintillaView()->SendScintillaPtrResult(B::SCI_GETCHARACTERPOINTER))),
                   QStringLiteral("fresh"), c.language);
        for (long line = 0; line < send(fresh, B::SCI_GETLINECOUNT); ++line) {
            ASSERT_EQ(lineStyles(typed, line), lineStyles(fresh, line)) << c.name << " after undo, line " << line;
        }
    }
}

// A highlighted line, styled by a lexer that never stops a line early, so
// that its styles are the same however loaded the machine is.
struct PatientLexer : Scintilla::CustomLexer {
    PatientLexer() {
        tokenizer_limits limits;
        // A billion seconds is over thirty years, so the time budget cannot run out during a test.
        limits.time_budget_seconds = 1e9;
        setLimits(limits);
    }
};

// An editor without a NoteView around it. Code page, lexer and language are set before the text
// goes in, and the constructor returns once no styling is pending or a minute has passed.
struct StyledView {
    explicit StyledView(const std::string& text) : bridge(view, &lexer) {
        view.SendScintilla(B::SCI_SETCODEPAGE, B::SC_CP_UTF8);
        bridge.attachLexer();
        bridge.setLanguage("C++");
        view.SendScintilla(B::SCI_SETTEXT, text.c_str());
        view.SendScintilla(B::SCI_COLOURISE, 0UL, -1L);
        QElapsedTimer ceiling;
        ceiling.start();
        while (bridge.stylingPending() && ceiling.elapsed() < 60'000) QApplication::processEvents();
    }
    std::vector<int> styles(long line) {
        std::vector<int> out;
        const long end = view.SendScintilla(B::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
        for (long at = view.SendScintilla(B::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line)); at < end; ++at) {
            out.push_back(static_cast<int>(view.SendScintilla(B::SCI_GETSTYLEAT, static_cast<unsigned long>(at))));
        }
        return out;
    }
    // The bridge is built from the view and the lexer, so it must stay declared after both:
    // members are constructed in this order and destroyed in reverse.
    QsciScintillaBase view;
    PatientLexer lexer;
    LexerBridge bridge;
};

TEST(LongLineTyping, AnEditInAHighlightedLineRestylesItAsAFreshStyling) {
    std::string line;
    // A token is 3 + 300 + 7 + 200 + 4 = 514 bytes, so twelve make a line of 6168 bytes with long
    // runs of string and comment.
    for (int token = 0; token < 12; ++token) line += "f(\"" + std::string(300, 's') + "\"); /* " + std::string(200, 'c') + " */ ";
    StyledView edited("int before = 1;\n" + line + "\nint after = 2;\n");
    struct Edit {
        const char* name;
        double at;
        const char* inserted;  // or one character removed when empty
    };
    // The edits pile up in one view, so their order matters and each share is taken of the line as
    // the earlier edits left it.
    const std::vector<Edit> edits = {
        {"a letter in a string", 0.1, "x"}, {"a quote", 0.5, "\""}, {"the quote again", 0.5, ""}, {"a comment's end", 0.9, "*/"}};
    for (const Edit& edit : edits) {
        const long start = edited.view.SendScintilla(B::SCI_POSITIONFROMLINE, 1UL);
        const long end = edited.view.SendScintilla(B::SCI_GETLINEENDPOSITION, 1UL);
        // For the first edit, a tenth of 6168 bytes is 616, which is 102 bytes into the second
        // token and so inside its string.
        const long at = start + static_cast<long>((end - start) * edit.at);
        if (*edit.inserted) {
            edited.view.SendScintilla(B::SCI_INSERTTEXT, static_cast<unsigned long>(at), edit.inserted);
        } else {
            edited.view.SendScintilla(B::SCI_DELETERANGE, static_cast<unsigned long>(at), 1L);
        }
        // The test asks the bridge itself to style the line, and no events run before the check,
        // so the styles must be there when the call returns.
        edited.bridge.styleLineNow(at);
        EXPECT_GE(edited.view.SendScintilla(B::SCI_GETENDSTYLED), edited.view.SendScintilla(B::SCI_GETLINEENDPOSITION, 1UL)) << edit.name;

        std::string text(static_cast<size_t>(edited.view.SendScintilla(B::SCI_GETLENGTH)), '\0');
        // The size passed counts the closing zero, which falls on the string's own terminator;
        // hence the + 1 over the buffer's length.
        edited.view.SendScintilla(B::SCI_GETTEXT, static_cast<unsigned long>(text.size() + 1), text.data());
        StyledView fresh(text);
        ASSERT_EQ(edited.styles(1), fresh.styles(1)) << edit.name;
    }
}

}  // namespace
