/*
 * Drives a number field the way a user and its owner do: key events or edit commands go in, and
 * the shown text and the texts passed to the owner's callback are checked. The two can differ, as
 * a number below the minimum stays visible but goes unreported. Number parsing and the callback
 * wrapper that onChangeText() returns are also tested directly. The fixture pins the default
 * locale, so the results don't depend on the machine's own.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QTest>
#include <limits>

#include "tests/viewkit/qt_printers.h"
#include "viewkit/number_input.h"

using viewkit::NumberInput;

namespace {

constexpr qint64 int64Max = std::numeric_limits<qint64>::max();
constexpr qint64 int64Min = std::numeric_limits<qint64>::min();

// One user action on the field.
struct Action {
    QString typed;  // typed at the end of the text; empty for a key
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

Action typing(const char* text) { return {QString::fromUtf8(text)}; }
Action key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { return {{}, key, modifiers}; }

class NumberInputTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    // The default locale is shared by the whole process, so it is put back for the tests that
    // follow.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

}  // namespace

TEST_F(NumberInputTest, FiltersAndStepsTheOwnersValue) {
    struct Case {
        const char* name;
        QString start;
        std::vector<Action> actions;
        QString shown;
        // Texts passed to the callback, in order. Typing "500" makes 5, 50, 500: 5 is below 8 and
        // unreported, 50 is reported, 500 becomes 100.
        QStringList reported;
        qint64 minimum = 8;
        qint64 maximum = 100;
    };
    // A step is taken first and held to the range after: Down from 300 gives 299, then 100, and Up
    // from 5 gives 6, then 8. Holding first would give 99 and 9.
    const std::vector<Case> cases = {
        {"below the minimum: shown, not reported", "", {typing("5")}, "5", {}},
        {"reaching the range reports", "5", {typing("0")}, "50", {"50"}},
        {"above the maximum shows and reports the maximum", "", {typing("500")}, "100", {"50", "100"}},
        {"letters are undone", "12", {typing("abc")}, "12", {}},
        {"clearing leaves the field empty, unreported", "12", {key(Qt::Key_Backspace), key(Qt::Key_Backspace)}, "", {}},
        {"leading zeros are printed away", "", {typing("0012")}, "12", {"12"}},
        {"leading zeros below the minimum stay as typed", "", {typing("007")}, "007", {}},
        {"Up adds one", "12", {key(Qt::Key_Up)}, "13", {"13"}},
        {"Down takes one", "12", {key(Qt::Key_Down)}, "11", {"11"}},
        {"Shift+Up is capped at the maximum", "95", {key(Qt::Key_Up, Qt::ShiftModifier)}, "100", {"100"}},
        {"Shift+Down is held at the minimum", "12", {key(Qt::Key_Down, Qt::ShiftModifier)}, "8", {"8"}},
        {"Up at the maximum changes nothing", "100", {key(Qt::Key_Up)}, "100", {}},
        {"Up on an empty field gives the minimum", "", {key(Qt::Key_Up)}, "8", {"8"}},
        {"Down on an empty field gives the maximum", "", {key(Qt::Key_Down)}, "100", {"100"}},
        {"Up from a kept value below the minimum", "", {typing("5"), key(Qt::Key_Up)}, "8", {"8"}},
        {"an owner's value outside the range is brought in", "300", {key(Qt::Key_Down)}, "100", {"100"}},
        {"Up at the 64-bit limit neither wraps nor steps", QString::number(int64Max), {key(Qt::Key_Up)},
         QString::number(int64Max), {}, 0, int64Max},
        {"Shift+Down near the lower limit stops at it", QString::number(int64Min + 5),
         {key(Qt::Key_Down, Qt::ShiftModifier)}, QString::number(int64Min), {QString::number(int64Min)}, int64Min,
         int64Max},
    };
    for (const Case& c : cases) {
        NumberInput field;
        field.setMinimumValue(c.minimum);
        field.setMaximumValue(c.maximum);
        QStringList reported;
        // Installed before the start value is set, so the lists also prove that a value set by the
        // owner is not reported back.
        field.setOnChangeText([&](const QString& text) { reported << text; });
        field.setTextValue(c.start);
        field.setCursorPosition(int(c.start.size()));
        for (const Action& action : c.actions) {
            if (!action.typed.isEmpty()) {
                // Sends one key event per character, so the field reacts to every intermediate
                // text.
                QTest::keyClicks(&field, action.typed);
            } else {
                QTest::keyClick(&field, action.key, action.modifiers);
            }
        }
        EXPECT_EQ(field.text(), c.shown) << c.name;
        EXPECT_EQ(reported, c.reported) << c.name;
    }
}

TEST_F(NumberInputTest, ArrowKeysAreConsumedOnlyWhenTheyStep) {
    NumberInput field;
    field.setOnChangeText([](const QString&) {});
    // No range is set here, so the field's own default limits apply, and 100 is already the top.
    field.setTextValue("100");
    EXPECT_FALSE(field.doCommand(NumberInput::EditCommand::moveUp)) << "left to the editor's caret movement";
    EXPECT_TRUE(field.doCommand(NumberInput::EditCommand::moveDown));
    EXPECT_TRUE(field.doCommand(NumberInput::EditCommand::insertNewline));

    // Without a callback the key is still consumed but the text stays empty, where a field with
    // one would step to its minimum.
    NumberInput silent;  // no callback was ever installed
    EXPECT_TRUE(silent.doCommand(NumberInput::EditCommand::moveUp));
    EXPECT_EQ(silent.text(), "");
}

TEST_F(NumberInputTest, ParsesWholeNumbersAndCutsFractions) {
    struct Row {
        const char* text;
        std::optional<qint64> value;
    };
    // Values beyond 64 bits saturate at the nearer limit, while text that isn't a plain number, a
    // grouped "1,000" included, gives no value.
    const std::vector<Row> rows = {{"12", 12},   {"-3", -3},         {"0012", 12},         {"12.7", 12},
                                   {"", {}},     {"abc", {}},        {"1,000", {}},        {"nan", {}},
                                   {"1e30", int64Max}, {"-1e30", int64Min}};
    for (const Row& row : rows) EXPECT_EQ(NumberInput::parseNumber(row.text), row.value) << row.text;
    EXPECT_EQ(NumberInput::printNumber(1234567), "1234567") << "no grouping";
}

TEST_F(NumberInputTest, TheFilterHoldsTheFieldWeakly) {
    auto* field = new NumberInput;
    int calls = 0;
    field->setOnChangeText([&](const QString&) { ++calls; });
    const auto filter = field->onChangeText();
    filter("50");
    EXPECT_EQ(calls, 1);
    // Setting the text to 12 doesn't call back, so the second call counted below comes from the
    // oversized number alone.
    field->setTextValue("12");
    filter("99999999999999999999");
    EXPECT_EQ(field->text(), "100") << "a number past 64 bits counts as past the maximum";
    EXPECT_EQ(calls, 2);
    delete field;
    filter("60");
    EXPECT_EQ(calls, 2) << "once the field is gone the filter does nothing";
}
