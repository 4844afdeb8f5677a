/*
 * Checks text fields whose shown text is decided by their owner: the user's edit is reported
 * through a callback, and the field then keeps, corrects or undoes it depending on what was
 * assigned. Key presses are sent through Qt's event handling, after which text, selection and
 * reports are compared. The plain text field needs its answer during the callback, while the
 * search field also counts an assignment made earlier, since the previous edit. The last test
 * covers which search field is registered as the current one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "tests/viewkit/qt_printers.h"
#include "viewkit/controlled_search_field.h"
#include "viewkit/text_input.h"

using viewkit::ControlledSearchField;
using viewkit::ControlledTextField;
using viewkit::SearchField;
using viewkit::TextInput;
using viewkit::TextRange;

namespace {

// A range is a start and a length, so {1, 2} covers the second and third characters and {1, 0} is
// a caret after the first.
TextRange selection(const QLineEdit& field) { return viewkit::selectedRange(field); }

// Sends one key press and says whether the field consumed it.
bool pressConsumed(QWidget& field, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    // A new key event starts out accepted. Clearing the flag first means a true result can only
    // come from a handler that took the key.
    press.setAccepted(false);
    QApplication::sendEvent(&field, &press);
    return press.isAccepted();
}

}  // namespace

// The field starts at "abc" with the selection given; the user types "X"
// (replacing the selection); the owner answers as the row says.
TEST(ControlledTextField, OwnerDecidesWhetherAnEditStands) {
    // One row per kind of owner; the ranges are the selection before typing and the one expected
    // afterwards.
    struct Case {
        const char* name;
        TextRange before;
        std::function<void(TextInput&, const QString& edited)> owner;  // null: no callback
        QString shown;
        TextRange after;
    };
    // Typing at {1, 0} turns "abc" into "aXbc" with the caret at 2. If the owner assigns nothing,
    // both text and selection go back. If it assigns anything, even the old "abc", the caret stays
    // where the edit left it, which is why the rejecting row expects {2, 0}.
    const std::vector<Case> cases = {
        {"no callback: text and caret return", {1, 0}, nullptr, "abc", {1, 0}},
        {"no callback: a replaced selection comes back", {1, 2}, nullptr, "abc", {1, 2}},
        {"callback assigns nothing", {3, 0}, [](TextInput&, const QString&) {}, "abc", {3, 0}},
        {"accepting keeps the edit and the caret", {1, 0},
         [](TextInput& f, const QString& edited) { f.setTextValue(edited); }, "aXbc", {2, 0}},
        {"correcting shows the owner's text", {1, 0},
         [](TextInput& f, const QString& edited) { f.setTextValue(edited.toLower()); }, "axbc", {2, 0}},
        {"answering with the old value rejects", {1, 0},
         [](TextInput& f, const QString&) { f.setTextValue("abc"); }, "abc", {2, 0}},
    };
    for (const Case& c : cases) {
        TextInput field;
        field.setTextValue("abc");
        viewkit::setSelectedRange(field, c.before);
        QStringList reported;
        // An empty std::function tests false, so the rows with nullptr run with no callback
        // installed.
        if (c.owner) {
            // The field and the report list are captured by reference, since the callback has to
            // act on the live objects; the owner function is copied in.
            field.setOnChangeText([&, owner = c.owner](const QString& edited) {
                reported << edited;
                owner(field, edited);
            });
        }
        QTest::keyClicks(&field, "X");
        EXPECT_EQ(field.text(), c.shown) << c.name;
        EXPECT_EQ(selection(field), c.after) << c.name;
        EXPECT_EQ(reported.size(), c.owner ? 1 : 0) << c.name;
        // The marker for an assignment made inside the callback must not stay set, or it could
        // wrongly vouch for the next edit.
        EXPECT_FALSE(field.textDidChangeInCallback()) << c.name;
    }
}

// Each keystroke is settled before the next one. "h" is reported and undone, then "i" is typed
// into an empty field, so pending ends as "i" and not "hi".
TEST(ControlledTextField, AnAssignmentAfterTheCallbackComesTooLate) {
    TextInput field;
    QString pending;
    field.setOnChangeText([&](const QString& edited) { pending = edited; });
    QTest::keyClicks(&field, "hi");
    EXPECT_EQ(field.text(), "") << "a field never assigned returns to the empty text";
    field.setTextValue(pending);
    EXPECT_EQ(field.text(), "i") << "the late value is shown as an assignment, not as the edit";
}

// Owners often assign the value that is already there; doing so must not collapse what the user
// has selected.
TEST(ControlledTextField, AssigningTheShownTextKeepsTheSelection) {
    TextInput field;
    field.setTextValue("hello");
    field.setSelection(1, 3);
    field.setTextValue("hello");
    EXPECT_EQ(selection(field), (TextRange{1, 3}));
    field.setTextValue("hey");
    EXPECT_EQ(field.text(), "hey");
    EXPECT_EQ(field.previousState().textValue, "hey");
}

// The two command keys are swallowed with or without a callback, so they don't travel on to a
// parent widget.
TEST(ControlledTextField, ReturnAndEscapeAreConsumedOtherKeysPassOn) {
    TextInput field;
    EXPECT_TRUE(pressConsumed(field, Qt::Key_Return)) << "consumed without onSubmit";
    EXPECT_TRUE(pressConsumed(field, Qt::Key_Escape)) << "consumed without onPressEscape";

    int submits = 0, escapes = 0;
    field.setOnSubmit([&] { ++submits; });
    field.setOnPressEscape([&] { ++escapes; });
    EXPECT_TRUE(pressConsumed(field, Qt::Key_Enter));
    EXPECT_TRUE(pressConsumed(field, Qt::Key_Return));
    EXPECT_TRUE(pressConsumed(field, Qt::Key_Escape));
    EXPECT_EQ(submits, 2);
    EXPECT_EQ(escapes, 1);
    // A key the field has no use for must stay unaccepted, so that a surrounding widget can act on
    // it.
    EXPECT_FALSE(pressConsumed(field, Qt::Key_Up));
    EXPECT_EQ(field.text(), "") << "Return never inserts a line break";

    // A bare controlled field does not handle its own commands.
    ControlledTextField bare;
    // Setting the callback alone is not enough: the base class stores it, but here Return never
    // reaches it.
    int bareSubmits = 0;
    bare.setOnSubmit([&] { ++bareSubmits; });
    QTest::keyClick(&bare, Qt::Key_Return);
    EXPECT_EQ(bareSubmits, 0);
}

// The two strings differ in code units, one with a composed character and the other with a letter
// plus a combining accent, yet they are canonically equivalent. Replacing one with the other would
// move the caret for no visible gain.
TEST(ControlledTextField, CanonicallyEquivalentTextCountsAsShown) {
    TextInput field;
    field.setTextValue(QString::fromUtf8("caf\u00e9"));
    field.setCursorPosition(2);
    field.setTextValue(QString::fromUtf8("cafe\u0301"));
    EXPECT_EQ(field.text(), QString::fromUtf8("caf\u00e9")) << "equivalent text leaves the display alone";
    EXPECT_EQ(field.cursorPosition(), 2);
}

// The search field keeps an edit when the owner has assigned a value at any
// time since the previous edit.
TEST(ControlledSearchField, AcceptsAfterAnyAssignmentSinceThePreviousEdit) {
    // No callback is installed at first, so the initial assignment of "ab" alone is what lets the
    // first edit stand.
    ControlledSearchField field;
    field.setTextValue("ab");
    field.setCursorPosition(1);
    QTest::keyClick(&field, Qt::Key_X);
    EXPECT_EQ(field.text(), "axb") << "kept: a value was assigned since the last edit";
    QTest::keyClick(&field, Qt::Key_Y);
    EXPECT_EQ(field.text(), "ab") << "no assignment since the last edit: back to the last assigned value";
    EXPECT_EQ(selection(field), (TextRange{1, 0})) << "with the caret the user had in it";

    // From "ab" with the caret at 1, typing z gives "azb". The count must stay at 1: assigning
    // from inside the callback is not reported as another edit.
    int calls = 0;
    field.setOnChangeText([&](const QString& edited) {
        ++calls;
        field.setTextValue(edited);
    });
    QTest::keyClick(&field, Qt::Key_Z);
    EXPECT_EQ(field.text(), "azb");
    EXPECT_EQ(field.textValue(), "azb");
    EXPECT_EQ(calls, 1);
}

// An owner that accepts every edit: typing in the middle of the query stays
// in the middle, and a selection the user made survives the write-back.
TEST(ControlledSearchField, AcceptedEditsKeepTheCaretWhereTheUserLeftIt) {
    // After "helo" and two steps left the caret is at 2. Typing "lZ" there gives "helZlo" with the
    // caret at 4; a write-back that moved the caret to the end would put the Z last.
    SearchField field;
    field.setOnChangeText([&](const QString& edited) { field.setTextValue(edited); });
    QTest::keyClicks(&field, "helo");
    QTest::keyClick(&field, Qt::Key_Left);
    QTest::keyClick(&field, Qt::Key_Left);
    QTest::keyClicks(&field, "lZ");
    EXPECT_EQ(field.text(), "helZlo");
    EXPECT_EQ(selection(field), (TextRange{4, 0}));
    EXPECT_EQ(field.previousState().selectedRange, (TextRange{4, 0}));

    // Shift+Left selects the Z, and Backspace removes it only if that selection is still there.
    QTest::keyClick(&field, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.text(), "hello");
    EXPECT_EQ(selection(field), (TextRange{3, 0}));
}

// The new value is compared with the last assigned one, not with the text on display. setText
// changes only the display, so assigning "query" again does nothing, while "other" differs and is
// shown.
TEST(ControlledSearchField, AssigningTheHeldValueChangesNothingVisible) {
    ControlledSearchField field;
    field.setTextValue("query");
    field.setText("something else");
    field.setTextValue("query");
    EXPECT_EQ(field.text(), "something else");
    field.setTextValue("other");
    EXPECT_EQ(field.text(), "other");
}

TEST(ControlledSearchField, ClearButtonCountsAsAnEdit) {
    ControlledSearchField field;
    field.setTextValue("abc");
    QStringList reported;
    field.setOnChangeText([&](const QString& edited) { reported << edited; });
    // The name is the one Qt gives the action behind its built-in clear button; the fatal check
    // stops the test if it isn't found.
    auto* clear = field.findChild<QAction*>("_q_qlineeditclearaction");
    ASSERT_NE(clear, nullptr);
    for (auto* button : field.findChildren<QToolButton*>()) {
        if (button->defaultAction() == clear) button->click();
    }
    // Also fails if the loop above matched no button, since nothing would then have been reported.
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0], "");
}

// Creating a field makes it the current one. Destruction must compare before clearing, because a
// replacement may be built before the old field goes away.
TEST(SearchField, CurrentIsClearedOnlyByTheFieldItHolds) {
    auto first = std::make_unique<SearchField>();
    EXPECT_EQ(SearchField::current(), first.get());
    auto second = std::make_unique<SearchField>();
    EXPECT_EQ(SearchField::current(), second.get());
    first.reset();
    EXPECT_EQ(SearchField::current(), second.get()) << "an older field going away keeps the one in use";
    second.reset();
    EXPECT_EQ(SearchField::current(), nullptr);
}
