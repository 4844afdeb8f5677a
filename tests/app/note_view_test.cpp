/*
 * Drives a NoteView as its owner would, by calling update() with a text, a note id and a language,
 * and checks the outcome with messages sent straight to the Scintilla view inside it.
 * EditorFixture gathers what comes out in two lists: the texts reported after edits and the
 * Scintilla messages the observer saw. Where a single step counts, a test clears the list just
 * before it. Long notes arrive partly at once and partly from the event loop, which
 * HandoverFixture turns until handingOver() is false. The SlicedStyling tests leave NoteView out:
 * they join a bare view, a lexer and a LexerBridge, and compare the styles with one pass over the
 * whole text.
 */
#include "app/editor/note_view.h"
#include "app/editor/scintilla_document.h"
#include "app/editor/lexer_bridge.h"
#include "app/editor/scintilla_text.h"
#include "app/editor/style_runs.h"
#include "app/editor/text_handover.h"
#include "highlight/lexer/custom_lexer.h"
#include "highlight/lexer/memory_document.h"

#include <Qsci/qsciscintillabase.h>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

using B = QsciScintillaBase;

namespace {

struct EditorFixture : ::testing::Test {
    explicit EditorFixture(bool highlighting = true)
        : view(QString(), std::nullopt, [this](const QString& text) { reports.push_back(text); }, highlighting) {
        view.resize(600, 400);
        // Set once the view exists, so messages sent while it was being constructed are not in the
        // list.
        view.setMessageObserver([this](unsigned int message) { messages.push_back(message); });
    }
    long send(unsigned int message, uintptr_t w = 0, intptr_t l = 0) { return view.scintillaView()->SendScintilla(message, w, l); }
    QString text() { return scintillaText(*view.scintillaView()); }
    long docPointer() { return send(B::SCI_GETDOCPOINTER); }
    // Reads the language id as the view itself holds it. The buffer starts zeroed, so an unset
    // property reads as an empty string; a value must fit in 63 characters and its terminator.
    std::string property() {
        char buffer[64] = {};
        view.scintillaView()->SendScintilla(B::SCI_GETPROPERTY, reinterpret_cast<uintptr_t>("lexer.quill.language.id"), buffer);
        return buffer;
    }
    bool sent(unsigned int message) const { return std::find(messages.begin(), messages.end(), message) != messages.end(); }
    void type(const QString& keys) { QTest::keyClicks(view.scintillaView(), keys); }

    // Both lists stand before the view because members are built in order and destroyed in
    // reverse: the view's callbacks write to them, so they must outlive it.
    std::vector<QString> reports;
    std::vector<unsigned int> messages;
    NoteView view;
};

TEST_F(EditorFixture, SameNoteTextAndLanguageSendsNothing) {
    view.update(QStringLiteral("hello"), QStringLiteral("a"), QStringLiteral("Go"));
    messages.clear();
    view.update(QStringLiteral("hello"), QStringLiteral("a"), QStringLiteral("Go"));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(reports.empty());
}

TEST_F(EditorFixture, SameNoteOtherTextReplacesWithoutReportKeepingUndo) {
    view.update(QStringLiteral("one"), QStringLiteral("a"), QStringLiteral("Plain Text"));
    // An unchanged document pointer after the second update shows that the text was replaced
    // inside the same document, which is what lets the undo history live on.
    const long doc = docPointer();
    view.update(QStringLiteral("two"), QStringLiteral("a"), QStringLiteral("Plain Text"));
    EXPECT_EQ(text(), "two");
    EXPECT_EQ(docPointer(), doc);
    EXPECT_TRUE(view.canUndo());
    EXPECT_TRUE(reports.empty());
}

TEST_F(EditorFixture, OtherLanguageSetsPropertyWithoutResendingText) {
    view.update(QStringLiteral("x = 1"), QStringLiteral("a"), QStringLiteral("Plain Text"));
    messages.clear();
    view.update(QStringLiteral("x = 1"), QStringLiteral("a"), QStringLiteral("Python"));
    EXPECT_EQ(property(), "Python");
    EXPECT_EQ(view.currentLanguageId(), "Python");
    // Neither a text replacement nor a change of document may be sent: either would cost the
    // reader more than the new colours call for.
    EXPECT_FALSE(sent(B::SCI_REPLACETARGET));
    EXPECT_FALSE(sent(B::SCI_SETDOCPOINTER));
}

TEST_F(EditorFixture, AnotherNoteGetsFreshDocumentAndEmptyHistory) {
    view.update(QStringLiteral("same"), QStringLiteral("a"), QStringLiteral("Plain Text"));
    // The caret of a newly loaded note is at 0, so this makes "!same", which differs from the text
    // of the next note.
    type(QStringLiteral("!"));
    ASSERT_TRUE(view.canUndo());
    // A copy taken before the switch: if it still equals reports at the end, neither loading the
    // other note nor the undo key reported anything.
    const std::vector<QString> typed = reports;
    view.update(QStringLiteral("same!"), QStringLiteral("b"), QStringLiteral("Plain Text"));
    EXPECT_EQ(text(), "same!");
    EXPECT_FALSE(view.canUndo());
    EXPECT_FALSE(view.canRedo());
    // Undo brings back nothing of the other note, and loading is not an edit.
    QTest::keyClick(view.scintillaView(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), "same!");
    EXPECT_EQ(reports, typed);
}

// Typing at the end of a long line scrolls the view sideways; the next note
// opens at its start, not scrolled past its text.
TEST_F(EditorFixture, AnotherNoteOpensAtItsStart) {
    view.show();
    view.update(QString(400, u'x'), QStringLiteral("a"), QStringLiteral("Plain Text"));
    QTest::keyClick(view.scintillaView(), Qt::Key_End);
    // Guards the premise. 400 characters are far wider than the 600 pixel view, so End must have
    // scrolled; without that the last check would pass for nothing.
    ASSERT_GT(send(B::SCI_GETXOFFSET), 0);
    view.update(QStringLiteral("short"), QStringLiteral("b"), QStringLiteral("Plain Text"));
    EXPECT_EQ(send(B::SCI_GETXOFFSET), 0);
}

// Scintilla keeps the code page, tab width and use of tabs in the document, not in the view.
// Showing another note brings a new document, so the settings have to be applied to it again.
TEST_F(EditorFixture, NewDocumentKeepsUtf8AndTabSettings) {
    view.setTabWidth(4);
    view.setUseTabs(true);
    view.update(QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("Plain Text"));
    view.update(QStringLiteral("b"), QStringLiteral("b"), QStringLiteral("Plain Text"));
    EXPECT_EQ(send(B::SCI_GETCODEPAGE), B::SC_CP_UTF8);
    EXPECT_EQ(send(B::SCI_GETTABWIDTH), 4);
    EXPECT_EQ(send(B::SCI_GETUSETABS), 1);
}

// A leading U+FEFF is a character of the note like any other.
TEST_F(EditorFixture, NonAsciiNulAndLeadingFeffSurviveDocumentSwitchAndEdits) {
    // Each part can break a conversion in its own way: U+FEFF can be taken for a byte order mark,
    // the emoji is a surrogate pair, and the NUL ends any string passed without its length.
    const QString body = QChar(0xFEFF) + QStringLiteral("zoë ✓ 漢字 🎉") + QChar(u'\0') + QStringLiteral("tail");
    view.update(body, QStringLiteral("a"), QStringLiteral("Plain Text"));
    view.update(QStringLiteral("other"), QStringLiteral("b"), QStringLiteral("Plain Text"));
    view.update(body, QStringLiteral("a"), QStringLiteral("Plain Text"));
    EXPECT_EQ(text(), body);
    send(B::SCI_DOCUMENTEND);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("é"));
    QApplication::sendEvent(view.scintillaView(), &press);
    // Exactly one report: the three loads before the key must have added none.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.back(), body + QStringLiteral("é"));
    // One UTF-16 unit more, although the letter takes two bytes in the UTF-8 text of the view.
    EXPECT_EQ(reports.back().size(), body.size() + 1);
}

TEST_F(EditorFixture, TypingReportsOncePerEditWithWholeText) {
    view.update(QStringLiteral("ab"), QStringLiteral("a"), QStringLiteral("Plain Text"));
    // Loading leaves the caret at the start; without this move the keys would land before "ab".
    send(B::SCI_DOCUMENTEND);
    type(QStringLiteral("cd"));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], "abc");
    EXPECT_EQ(reports[1], "abcd");
    // The echo of the owner's write sends nothing and reports nothing.
    messages.clear();
    view.update(QStringLiteral("abcd"), QStringLiteral("a"), QStringLiteral("Plain Text"));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(EditorFixture, StylingPassesReportNothing) {
    view.update(QStringLiteral("int x; // c"), QStringLiteral("a"), QStringLiteral("C++"));
    // Asks for styling from 0 to the end. Scintilla announces style changes through the same
    // modification notice as edits, so the view has to tell the two apart.
    send(B::SCI_COLOURISE, 0, -1);
    view.update(QStringLiteral("int x; // c"), QStringLiteral("a"), QStringLiteral("Go"));
    EXPECT_TRUE(reports.empty());
}

TEST_F(EditorFixture, UndoAndRedoReportTheTextOnce) {
    view.update(QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("Plain Text"));
    send(B::SCI_DOCUMENTEND);
    type(QStringLiteral("b"));
    // Drops the report of the typed "b", so that the counts below are of undo and redo alone.
    reports.clear();
    view.undo();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.back(), "a");
    view.redo();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports.back(), "ab");
}

// The limit is counted in graphemes, not in UTF-16 units: 499,999 are highlighted and 500,000 are
// not, whatever their length in units.
TEST_F(EditorFixture, GraphemeBoundaryDecidesHighlighting) {
    struct Case {
        const char* name;
        QString text;
        bool highlighted;
    };
    const QString combining = QStringLiteral("e\u0301");  // one grapheme, two units
    // The combined and CR LF cases hold two units per grapheme, so 499,999 of them are 999,998
    // units and still highlighted. The mixed case has 750,000 units but exactly 500,000 graphemes,
    // half of them plain, so a count that handles ASCII stretches apart must still add up.
    const std::vector<Case> cases = {
        {"499999 graphemes", QString(499'999, QChar('x')), true},
        {"500000 graphemes", QString(500'000, QChar('x')), false},
        {"499999 combined graphemes", combining.repeated(499'999), true},
        {"500000 combined graphemes", combining.repeated(500'000), false},
        {"499999 CR LF", QStringLiteral("\r\n").repeated(499'999), true},
        {"500000 CR LF", QStringLiteral("\r\n").repeated(500'000), false},
        {"500000 graphemes, ASCII then combined", QString(250'000, QChar('x')) + combining.repeated(250'000), false},
    };
    int id = 0;
    for (const auto& c : cases) {
        // A new id each time makes every case a freshly loaded note.
        view.update(c.text, QString::number(++id), QStringLiteral("Plain Text"));
        EXPECT_EQ(view.highlighted(), c.highlighted) << c.name;
    }
}

// A long note that starts with U+FEFF, whose first slices would end inside
// a CR LF and inside a surrogate pair, with a NUL and, when asked, a lone
// surrogate (which goes to the view as it always has).
QString longNoteText(bool loneSurrogate = false) {
    constexpr qsizetype slice = TextHandover::kSliceUnits;
    // U+FEFF and the a's fill slice - 1 units, so the CR is the last unit of the first slice. If
    // that slice leaves the CR to the next one, CR LF and the b's again fill slice - 1 units, and
    // the first half of the emoji comes last in the second slice. Changing either count moves
    // these cuts to harmless places.
    QString text = QChar(0xFEFF) + QString(slice - 2, QChar('a')) + QStringLiteral("\r\n") +
                   QString(slice - 3, QChar('b')) + QStringLiteral("\U0001F600") + QStringLiteral("\n");
    // 35 units a line, 105,000 in all.
    text += QStringLiteral("int main() { return 0; }  // \U0001F600 \u00e9\r\n").repeated(3000);
    // This is the only "z" in the note, and it stands at the very end: a search finds it only once
    // the whole text is in.
    text += QStringLiteral("z") + QChar(u'\0') + (loneSurrogate ? QString(QChar(0xD800)) : QString()) + QStringLiteral("end");
    return text;
}

struct HandoverFixture : EditorFixture {
    // Turns the event loop, from which the rest of the note arrives. The ceiling makes a handover
    // that never ends fail instead of hang. A failed ASSERT here leaves only this helper; the
    // calling test goes on.
    void waitForHandover() {
        QElapsedTimer ceiling;
        ceiling.start();
        while (view.handingOver() && ceiling.elapsed() < 60'000) QApplication::processEvents();
        ASSERT_FALSE(view.handingOver());
    }
    // Takes the raw bytes with their length, so a NUL does not cut them short and no decoding can
    // hide a difference. QByteArray copies them, so the result outlasts later edits.
    QByteArray bytes() {
        const long length = send(B::SCI_GETLENGTH);
        return QByteArray(static_cast<const char*>(view.scintillaView()->SendScintillaPtrResult(B::SCI_GETCHARACTERPOINTER)), length);
    }
};

TEST_F(HandoverFixture, ALongNoteArrivesWholeAndExactWithNothingReportedAndNoHistory) {
    struct Case {
        const char* language;
        QString note;
    };
    const std::vector<Case> cases = {{"Plain Text", longNoteText()}, {"C++", longNoteText(true)}};
    for (const auto& c : cases) {
        // The language serves as the note id too, so the second case is another note.
        view.update(c.note, QString::fromLatin1(c.language), QString::fromLatin1(c.language));
        EXPECT_TRUE(view.handingOver()) << c.language;
        EXPECT_GT(send(B::SCI_GETLENGTH), 0) << "the first screen shows at once";
        // No event has been handled since update(), so only part of the text can be there yet.
        EXPECT_LT(send(B::SCI_GETLENGTH), c.note.toUtf8().size());
        waitForHandover();
        // The expected bytes are those toUtf8() gives, so the lone surrogate in the second case
        // must arrive in the form that Qt gives it.
        EXPECT_EQ(bytes(), c.note.toUtf8()) << c.language;
        EXPECT_FALSE(view.canUndo()) << c.language;
        EXPECT_EQ(send(B::SCI_GETREADONLY), 0) << c.language;
    }
    EXPECT_EQ(text().front(), QChar(0xFEFF));
    EXPECT_TRUE(reports.empty());
}

// Whatever the user does before the rest is in acts on the whole text: a key
// lands where it was aimed and is reported with everything after it; undo
// goes back to the whole text, never to a part.
TEST_F(HandoverFixture, AKeyOrAnActionDuringTheHandoverWorksOnTheWholeText) {
    const QString note = longNoteText();
    view.update(note, QStringLiteral("a"), QStringLiteral("C++"));
    ASSERT_TRUE(view.handingOver());
    send(B::SCI_GOTOPOS, 3);  // after U+FEFF
    type(QStringLiteral("!"));
    EXPECT_FALSE(view.handingOver());
    ASSERT_EQ(reports.size(), 1u);
    // Scintilla positions count bytes and QString counts units: U+FEFF is three bytes but one
    // unit, so position 3 is index 1.
    EXPECT_EQ(reports.back(), note.first(1) + QStringLiteral("!") + note.sliced(1));
    view.undo();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports.back(), note);
    // The key was the only step to undo; the late arrival of the text must not have left one of
    // its own.
    EXPECT_FALSE(view.canUndo());

    view.update(note, QStringLiteral("b"), QStringLiteral("C++"));
    ASSERT_TRUE(view.handingOver());
    EXPECT_TRUE(view.findAndHighlight(QStringLiteral("z"), false, true)) << "a search sees the whole text";
    EXPECT_FALSE(view.handingOver());

    // The same note's text changed elsewhere meanwhile: replaced whole, and
    // undo gives back the whole earlier text.
    view.update(note, QStringLiteral("c"), QStringLiteral("C++"));
    // Same id as the line above, so this is a change to the note being handed over, not a switch
    // to another.
    view.update(QStringLiteral("short"), QStringLiteral("c"), QStringLiteral("C++"));
    EXPECT_FALSE(view.handingOver());
    EXPECT_EQ(text(), "short");
    view.undo();
    EXPECT_EQ(reports.back(), note);
}

TEST_F(HandoverFixture, AnotherNoteMidwayGetsOnlyItsOwnText) {
    const QString note = longNoteText();
    view.update(note, QStringLiteral("a"), QStringLiteral("C++"));
    ASSERT_TRUE(view.handingOver());
    view.update(QStringLiteral("small"), QStringLiteral("b"), QStringLiteral("C++"));
    EXPECT_FALSE(view.handingOver());
    EXPECT_EQ(send(B::SCI_GETREADONLY), 0);
    // Gives any slice still queued for the first note many chances to arrive; it would show up in
    // the text checked next.
    for (int turn = 0; turn < 50; ++turn) QApplication::processEvents();
    EXPECT_EQ(text(), "small");
    type(QStringLiteral("!"));
    EXPECT_EQ(text(), "!small");

    // 240,000 units, long enough to need a handover itself, so here one handover is cut short by
    // another.
    const QString other = QStringLiteral("other\n").repeated(40'000);
    view.update(note, QStringLiteral("a"), QStringLiteral("C++"));
    view.update(other, QStringLiteral("c"), QStringLiteral("Plain Text"));
    waitForHandover();
    EXPECT_EQ(text(), other);
    view.update(note, QStringLiteral("a"), QStringLiteral("C++"));
    waitForHandover();
    EXPECT_EQ(text(), note);
    // Only the typed key was reported; none of the loads, finished or cut short, added anything.
    EXPECT_EQ(reports, std::vector<QString>{QStringLiteral("!small")});
}

TEST_F(EditorFixture, HighlightingGivesTokenColours) {
    view.update(QStringLiteral("x"), QStringLiteral("a"), QStringLiteral("Plain Text"));
    EXPECT_TRUE(view.highlighted());
    // Scintilla gives colours as blue, green, red from the high byte down: 0xF7C142 below is red
    // 0x42, green 0xC1, blue 0xF7. A style and its twinStyle() must look the same, since the text
    // may carry either number.
    EXPECT_EQ(send(B::SCI_STYLEGETFORE, 1), 0x999999);
    EXPECT_EQ(send(B::SCI_STYLEGETFORE, twinStyle(1)), 0x999999);
    EXPECT_EQ(send(B::SCI_STYLEGETFORE, 3), 0xF7C142);
    EXPECT_EQ(send(B::SCI_STYLEGETFORE, 8), 0x44C377);
    EXPECT_EQ(send(B::SCI_STYLEGETFORE, 12), 0xF7729E);
    EXPECT_EQ(send(B::SCI_STYLEGETFORE, 0), 0xFFFFFF);
    EXPECT_EQ(send(B::SCI_STYLEGETBACK, B::STYLE_DEFAULT), 0x000000);
}

struct NoHighlightingFixture : EditorFixture {
    NoHighlightingFixture() : EditorFixture(false) {}
};

TEST_F(NoHighlightingFixture, NoLexerAndNoColours) {
    view.update(QStringLiteral("int x;"), QStringLiteral("a"), QStringLiteral("C++"));
    EXPECT_FALSE(view.highlighted());
    // Includes styles 1, 3, 8 and 12, which have colours of their own when highlighting is on;
    // here they must keep the plain white.
    for (int style : {1, 3, 8, 11, 12}) {
        EXPECT_EQ(send(B::SCI_STYLEGETFORE, static_cast<uintptr_t>(style)), 0xFFFFFF) << style;
    }
}

// The full text interface counts every character before the caret on each
// key; it is made only while an assistive tool listens.
TEST_F(EditorFixture, TextInterfaceOnlyWhileAccessibilityIsOn) {
    view.update(QStringLiteral("int x;"), QStringLiteral("a"), QStringLiteral("C++"));
    view.show();
    QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(view.scintillaView());
    ASSERT_NE(plain, nullptr);
    // Without a listener the view still presents itself as editable text, but offers no text
    // interface.
    EXPECT_EQ(plain->textInterface(), nullptr);
    EXPECT_EQ(plain->role(), QAccessible::EditableText);

    // This switch is global to the process, so the test turns it off again at its end for the
    // tests that follow.
    QAccessible::setActive(true);
    QAccessibleInterface* full = QAccessible::queryAccessibleInterface(view.scintillaView());
    ASSERT_NE(full, nullptr);
    ASSERT_NE(full->textInterface(), nullptr);
    EXPECT_EQ(full->textInterface()->characterCount(), 6);
    type(QStringLiteral("y"));
    // The interface must follow the live text: "int x;" has 6 characters and the typed "y" makes
    // 7.
    EXPECT_EQ(full->textInterface()->characterCount(), 7);
    QAccessible::setActive(false);
}

TEST_F(EditorFixture, KeyBindings) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // Plain moves leave caret and anchor together; with shift the anchor stays at 10, where
        // the caret began. In the first line "alpha" starts at 2, "beta" covers 8 to 12 and the
        // line ends at 18.
        long caret;
        long anchor;
        // Null where the binding only moves the caret; the text is then not compared.
        const char* text;
    };
    // "  alpha beta gamma" with the caret inside "beta" (position 10).
    const std::vector<Case> cases = {
        {"ctrl+left goes to first non-blank", Qt::Key_Left, Qt::ControlModifier, 2, 2, nullptr},
        {"ctrl+right goes to line end", Qt::Key_Right, Qt::ControlModifier, 18, 18, nullptr},
        {"ctrl+shift+left extends to first non-blank", Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, 2, 10, nullptr},
        {"ctrl+shift+right extends to line end", Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, 18, 10, nullptr},
        {"alt+left goes to word start", Qt::Key_Left, Qt::AltModifier, 8, 8, nullptr},
        {"alt+right goes to word end", Qt::Key_Right, Qt::AltModifier, 12, 12, nullptr},
        {"alt+shift+left extends to word start", Qt::Key_Left, Qt::AltModifier | Qt::ShiftModifier, 8, 10, nullptr},
        {"alt+shift+right extends to word end", Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier, 12, 10, nullptr},
        {"meta+k deletes to line end", Qt::Key_K, Qt::MetaModifier, 10, 10, "  alpha be\nnext"},
    };
    int id = 0;
    for (const auto& c : cases) {
        // A new note per case, so what one binding deletes is not missing in the next.
        view.update(QStringLiteral("  alpha beta gamma\nnext"), QString::number(++id), QStringLiteral("Plain Text"));
        send(B::SCI_GOTOPOS, 10);
        QTest::keyClick(view.scintillaView(), c.key, c.modifiers);
        EXPECT_EQ(send(B::SCI_GETCURRENTPOS), c.caret) << c.name;
        EXPECT_EQ(send(B::SCI_GETANCHOR), c.anchor) << c.name;
        if (c.text) {
            EXPECT_EQ(text(), QString::fromUtf8(c.text)) << c.name;
        }
    }
}

// The second argument searches backwards and the third lets the search wrap round the end. Case is
// ignored, so the matches are at 0, 4 and 8, and each call goes on from the match selected before
// it.
TEST_F(EditorFixture, FindAndHighlightWalksMatchesAndWraps) {
    view.update(QStringLiteral("Foo foo FOO"), QStringLiteral("a"), QStringLiteral("Plain Text"));
    send(B::SCI_GOTOPOS, 0);
    ASSERT_TRUE(view.findAndHighlight(QStringLiteral("foo"), false, false));
    EXPECT_EQ(send(B::SCI_GETSELECTIONSTART), 0);
    ASSERT_TRUE(view.findAndHighlight(QStringLiteral("foo"), false, false));
    EXPECT_EQ(send(B::SCI_GETSELECTIONSTART), 4);
    ASSERT_TRUE(view.findAndHighlight(QStringLiteral("foo"), false, false));
    EXPECT_EQ(send(B::SCI_GETSELECTIONSTART), 8);
    EXPECT_FALSE(view.findAndHighlight(QStringLiteral("foo"), false, false));
    EXPECT_EQ(send(B::SCI_GETSELECTIONSTART), 8);  // a miss keeps the match
    ASSERT_TRUE(view.findAndHighlight(QStringLiteral("foo"), false, true));
    EXPECT_EQ(send(B::SCI_GETSELECTIONSTART), 0);
    // Backwards from the first match, so this one wraps to the last.
    ASSERT_TRUE(view.findAndHighlight(QStringLiteral("foo"), true, true));
    EXPECT_EQ(send(B::SCI_GETSELECTIONSTART), 8);
    ASSERT_TRUE(view.findAndHighlight(QStringLiteral("foo"), true, false));
    EXPECT_EQ(send(B::SCI_GETSELECTIONSTART), 4);
}

}  // namespace

namespace {

TEST_F(EditorFixture, LexerStylesTokensAndLanguageChangeRestyles) {
    view.update(QStringLiteral("int x; // note\n"), QStringLiteral("a"), QStringLiteral("C++"));
    send(B::SCI_COLOURISE, 0, -1);
    EXPECT_EQ(send(B::SCI_GETSTYLEAT, 0), 12);  // keyword
    EXPECT_EQ(send(B::SCI_GETSTYLEAT, 8), 1);   // comment
    view.update(QStringLiteral("int x; // note\n"), QStringLiteral("a"), QStringLiteral("Plain Text"));
    // No styling is asked for here: the change of language alone must clear the C++ styles.
    EXPECT_EQ(send(B::SCI_GETSTYLEAT, 0), 0);
    EXPECT_EQ(send(B::SCI_GETSTYLEAT, 8), 0);
    EXPECT_TRUE(reports.empty());
}

// The lexer reports a slow line once per document: the adapter the view
// styles through answers the document it shows, not itself.
TEST_F(EditorFixture, DocumentAdapterIsKnownByTheDocumentShown) {
    // Made before the first note is loaded and kept across the switches, so it must look up the
    // shown document on each call.
    ScintillaDocument adapter(*view.scintillaView());
    view.update(QStringLiteral("one"), QStringLiteral("a"), QStringLiteral("Go"));
    const void* first = adapter.Identity();
    send(B::SCI_ADDREFDOCUMENT, 0, docPointer());  // kept, so its address is not reused
    EXPECT_EQ(first, reinterpret_cast<const void*>(docPointer()));
    view.update(QStringLiteral("two"), QStringLiteral("a"), QStringLiteral("Go"));
    EXPECT_EQ(adapter.Identity(), first);
    view.update(QStringLiteral("three"), QStringLiteral("b"), QStringLiteral("Go"));
    EXPECT_NE(adapter.Identity(), first);
    // Gives back the reference added above; the view has moved on to another document, and this
    // one would otherwise never be freed.
    send(B::SCI_RELEASEDOCUMENT, 0, reinterpret_cast<intptr_t>(first));
}

// Without the per-line clock, so that a sanitizer build under load still
// gives the exact styles.
struct PatientLexer : Scintilla::CustomLexer {
    PatientLexer() {
        // Starts from the default limits and changes only the time, so the others stay as they
        // normally are.
        tokenizer_limits limits;
        limits.time_budget_seconds = 1e9;
        setLimits(limits);
    }
};

// Every byte of the view has the style that styling its whole text at once
// gives.
void expectStylesOfWholeStyling(QsciScintillaBase& view, const char* language, const std::string& text,
                                const std::string& label) {
    // The text must be exactly what the view holds, as lines are matched by number and bytes by
    // their offset from the line start.
    MemoryDocument whole(text);
    PatientLexer reference;
    reference.PropertySet("lexer.quill.language.id", language);
    reference.Lex(0, whole.Length(), 0, &whole);
    for (size_t line = 0; line < whole.lineCount(); ++line) {
        const long start = view.SendScintilla(B::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        const std::vector<int> expected = whole.lineStyles(line);
        std::vector<int> styled;
        for (size_t at = 0; at < expected.size(); ++at) {
            // The view may hold a twin of the expected style, so baseStyle() brings both to one
            // number before they are compared.
            styled.push_back(baseStyle(static_cast<int>(view.SendScintilla(B::SCI_GETSTYLEAT, static_cast<unsigned long>(start) + at))));
        }
        ASSERT_EQ(styled, expected) << label << " line " << line + 1;
    }
}

// A bare view styled through a bridge by a lexer of its own.
template <typename Lexer = PatientLexer>
struct BridgedView {
    // The text goes in last, when lexer and language are already set. SCI_SETTEXT stops at the
    // first NUL, so the text must not contain one.
    BridgedView(const char* language, const std::string& text) : bridge(view, &lexer) {
        view.SendScintilla(B::SCI_SETCODEPAGE, B::SC_CP_UTF8);
        bridge.attachLexer();
        bridge.setLanguage(language);
        view.SendScintilla(B::SCI_SETTEXT, text.c_str());
    }
    QsciScintillaBase view;
    Lexer lexer;
    // Declared last because it is given the view and the lexer: it is built after them and
    // destroyed before them.
    LexerBridge bridge;
};

// Styling in slices, a line or so each with the event loop turning between,
// gives every byte the style that styling the whole text at once gives,
// across constructs that span lines.
TEST(SlicedStyling, GivesTheStylesOfWholeStyling) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"C++", "highlight/lexer/custom_lexer.cpp"},
        {"Markdown", "README.md"},
        {"Shell", "tests/run-isolated.sh"},
    };
    for (const auto& [language, path] : cases) {
        // The cases are real files of the source tree; if the variable is not set, the open below
        // fails and so does the test.
        QFile file(qEnvironmentVariable("QUILLARIUM_SOURCE_DIR") + QLatin1Char('/') + QLatin1String(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path;
        const QByteArray text = file.readAll();

        BridgedView<> sliced(language, text.toStdString());
        QsciScintillaBase& view = sliced.view;
        LexerBridge& bridge = sliced.bridge;
        // With no time allowed, a slice ends as early as it can, which gives the most cuts and so
        // the most chances for a style to go wrong at one.
        bridge.setSliceNanoseconds(0);
        view.SendScintilla(B::SCI_COLOURISE, 0UL, -1L);
        // Shows that the styling really was split; otherwise the comparison would prove nothing
        // about slices.
        EXPECT_TRUE(bridge.stylingPending()) << path;
        QElapsedTimer ceiling;
        ceiling.start();
        while (bridge.stylingPending() && ceiling.elapsed() < 120'000) QApplication::processEvents();
        ASSERT_FALSE(bridge.stylingPending()) << path;

        expectStylesOfWholeStyling(view, language, text.toStdString(), path);
    }
}

// Keys typed in cheap text restyle a few bytes each, quickly; that must not
// teach the styling to take the slow rest of the note in one step when the
// view then asks for the end.
TEST(SlicedStyling, TypingInCheapTextKeepsTheNextJumpSliced) {
    std::string text;
    for (int line = 0; line < 200; ++line) text += "key=value\n";
    std::string slow;
    // 250 letters of two bytes each: a slow line is 500 bytes against 9 in a cheap one, and the
    // thousand slow lines make up nearly the whole text.
    for (int unit = 0; unit < 125; ++unit) slow += "Жя";
    for (int line = 0; line < 1000; ++line) text += slow + "\n";

    BridgedView<> ini("INI", text);
    QsciScintillaBase& view = ini.view;
    LexerBridge& bridge = ini.bridge;
    for (int typed = 0; typed < 30; ++typed) {
        view.SendScintilla(B::SCI_INSERTTEXT, 0UL, "a");
        // Asks for the first ten bytes only, which stay within the first line, so the slow lines
        // are not touched while typing.
        view.SendScintilla(B::SCI_COLOURISE, 0UL, 10L);
    }
    const long length = view.SendScintilla(B::SCI_GETLENGTH);
    view.SendScintilla(B::SCI_COLOURISE, 0UL, -1L);
    EXPECT_LT(view.SendScintilla(B::SCI_GETENDSTYLED), length) << "the whole note was styled in one slice";
    EXPECT_TRUE(bridge.stylingPending());
}

// Counts the lines it is asked to style.
struct CountingLexer : PatientLexer {
    void Lex(Sci_PositionU startPos, Sci_Position lengthDoc, int initStyle, Scintilla::IDocument* document) override {
        // Counts the line in which the range ends as well. Styling one whole line ends at the
        // start of the next and so counts 2, which is why a key in one line is allowed 2.
        linesStyled += document->LineFromPosition(static_cast<Sci_Position>(startPos) + lengthDoc) -
                       document->LineFromPosition(static_cast<Sci_Position>(startPos)) + 1;
        PatientLexer::Lex(startPos, lengthDoc, initStyle, document);
    }
    long linesStyled = 0;
};

// An edit restyles the lines it changed; the lines after stand when they
// start as before, and are styled again when they do not, or when lines were
// added or removed before them.
TEST(SlicedStyling, AnEditRestylesWhatItChanges) {
    struct Edit {
        // Line and column are looked up when the edit is made, so they refer to the text as the
        // edits before it left it.
        long line;
        long column;
        int removed;
        const char* inserted;
    };
    struct Case {
        const char* name;
        std::vector<Edit> edits;
        long mostLinesStyled;  // after the edits, to style to the note's end (it has 301 lines)
        long styledLines = 301;  // before the edits
    };
    const std::vector<Case> cases = {
        {"a key in a line", {{100, 4, 0, "y"}}, 2},
        {"a key that opens a comment", {{100, 0, 0, "/*"}}, 201},
        {"two keys far apart", {{10, 2, 0, "q"}, {200, 0, 3, "ind"}}, 191},
        {"a new line, then a key below it", {{50, 3, 0, "\n"}, {150, 1, 0, "z"}}, 252},
        {"a line removed, then a key below it", {{50, 0, 11, ""}, {150, 1, 0, "z"}}, 250},
        {"a key past the end of a comment", {{20, 0, 0, "/*"}, {22, 0, 0, "*/"}, {100, 4, 0, "y"}}, 82},
        {"a key past the styled lines, then one in them", {{290, 0, 0, "x"}, {100, 4, 0, "y"}}, 152, 150},
    };
    std::string text;
    for (int line = 0; line < 300; ++line) text += "int x = 1;\n";
    for (const Case& c : cases) {
        BridgedView<CountingLexer> cpp("C++", text);
        QsciScintillaBase& view = cpp.view;
        LexerBridge& bridge = cpp.bridge;
        CountingLexer& lexer = cpp.lexer;
        // The default 301 is one past the last line number, so the range runs to the end of the
        // text; 150 leaves everything from that line on unstyled.
        view.SendScintilla(B::SCI_COLOURISE, 0UL, view.SendScintilla(B::SCI_POSITIONFROMLINE, static_cast<unsigned long>(c.styledLines)));
        QElapsedTimer ceiling;
        ceiling.start();
        while (bridge.stylingPending() && ceiling.elapsed() < 60'000) QApplication::processEvents();

        // Forgets the first styling, so that only the work caused by the edits is counted.
        lexer.linesStyled = 0;
        for (const Edit& edit : c.edits) {
            const long at = view.SendScintilla(B::SCI_POSITIONFROMLINE, static_cast<unsigned long>(edit.line)) + edit.column;
            if (edit.removed > 0) view.SendScintilla(B::SCI_DELETERANGE, static_cast<unsigned long>(at), static_cast<long>(edit.removed));
            view.SendScintilla(B::SCI_INSERTTEXT, static_cast<unsigned long>(at), edit.inserted);
        }
        // As the view asks when it paints: from the first changed byte on.
        view.SendScintilla(B::SCI_COLOURISE, static_cast<unsigned long>(view.SendScintilla(B::SCI_GETENDSTYLED)), -1L);
        while (bridge.stylingPending() && ceiling.elapsed() < 60'000) QApplication::processEvents();
        ASSERT_FALSE(bridge.stylingPending()) << c.name;
        EXPECT_LE(lexer.linesStyled, c.mostLinesStyled) << c.name;
        // Few lines styled is only right if the styling still reached the end of the note.
        EXPECT_EQ(view.SendScintilla(B::SCI_GETENDSTYLED), view.SendScintilla(B::SCI_GETLENGTH)) << c.name;

        const long length = view.SendScintilla(B::SCI_GETLENGTH);
        std::string edited(static_cast<size_t>(length), '\0');
        // The count includes the closing NUL, which falls on the terminator the string keeps
        // behind its last character.
        view.SendScintilla(B::SCI_GETTEXT, static_cast<unsigned long>(length + 1), edited.data());
        // The lines that were not styled again must still have the right styles, so the edited
        // text is compared in full.
        expectStylesOfWholeStyling(view, "C++", edited, c.name);
    }
}

}  // namespace

