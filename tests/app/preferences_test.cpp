/*
 * Checks the preferences controller, its view and its window, both together and apart. Values go
 * out when update() pushes the controller's fields into the view, and come back as callbacks: a
 * click or a typed number only reports a wanted value, and the controller's field keeps the old
 * one until the callback's owner assigns it and calls update() again. Typed numbers are limited on
 * the way, by the number field and by the controller's text handlers. The view counts how often it
 * applies its settings, which lets the tests tell a real change from a repeated value.
 */
#include "app/panels/plain_box.h"
#include "app/preferences/preferences.h"
#include "app/preferences/preferences_view.h"
#include "app/preferences/preferences_window.h"
#include "viewkit/number_input.h"

#include <QApplication>
#include <QFocusEvent>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(PreferencesTest, NumberTextHandlersParseAndClamp) {
    struct Row {
        const char* name;
        bool fontSize;  // else the tab width
        QString text;
        // No value means that neither callback may run, which is different from reporting the old
        // size again.
        std::optional<qint64> reported;
    };
    // Text that is not a whole number in ASCII digits is dropped; a number that parses is reported
    // after being moved into 8 to 100 for the font or 2 to 8 for the tab width.
    // 9223372036854775807 is the largest qint64, so it parses and becomes 100, while one more
    // overflows and is ignored instead of clamped.
    const Row rows[] = {
        {"font below range is raised", true, "7", 8},
        {"font above range is cut", true, "250", 100},
        {"plus sign accepted", true, "+12", 12},
        {"negative raised to minimum", true, "-5", 8},
        {"in range unchanged", true, "13", 13},
        {"empty text ignored", true, "", std::nullopt},
        {"letters ignored", true, "abc", std::nullopt},
        {"trailing space ignored", true, "12 ", std::nullopt},
        {"leading space ignored", true, " 12", std::nullopt},
        {"fraction ignored", true, "1.5", std::nullopt},
        {"lone sign ignored", true, "+", std::nullopt},
        {"beyond 64 bits ignored", true, "9223372036854775808", std::nullopt},
        {"largest 64-bit number clamps", true, "9223372036854775807", 100},
        {"non-ASCII digits ignored", true, QString::fromUtf8("١٢"), std::nullopt},
        {"tab width below range", false, "1", 2},
        {"tab width above range", false, "9", 8},
        {"tab width in range", false, "4", 4},
        {"tab width zero", false, "0", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new controller for each row keeps the default font size of 13, which the check at the
        // end of the loop body relies on.
        Preferences preferences;
        std::vector<qint64> fontSizes, tabWidths;
        preferences.onChangeFontSize = [&](qint64 v) { fontSizes.push_back(v); };
        preferences.onChangeTabWidth = [&](qint64 v) { tabWidths.push_back(v); };
        if (row.fontSize) preferences.fontSizeTextDidChange(row.text);
        else preferences.tabWidthTextDidChange(row.text);
        const auto& calls = row.fontSize ? fontSizes : tabWidths;
        if (row.reported) {
            // Comparing the whole vector also fails if the handler reports the same text twice.
            EXPECT_EQ(calls, std::vector<qint64>{*row.reported});
        } else {
            EXPECT_TRUE(calls.empty());
        }
        EXPECT_EQ(preferences.fontSize, 13);  // the controller's own value stays
        // The other setting's callback must stay silent, which would catch two handlers wired the
        // wrong way round.
        EXPECT_TRUE((row.fontSize ? tabWidths : fontSizes).empty());
    }
}

TEST(PreferencesTest, UpdatePushesValuesAsTextAndOnlyReappliesOnChange) {
    Preferences preferences;
    preferences.fontSize = 13;
    // Below the minimum of 2 on purpose: limits apply to typed text, while update() shows the
    // stored value as it is.
    preferences.tabWidth = -3;
    preferences.update();
    PreferencesView& view = preferences.view();
    EXPECT_EQ(view.fontSize(), "13");
    EXPECT_EQ(view.tabWidth(), "-3");
    // No shortcut was assigned to the controller, so the view gets the default one instead of an
    // empty recorder.
    EXPECT_EQ(view.customShortcutKey(), SRShortcutKey::defaultShortcut());

    // Read after the first update, so that later comparisons count just the applies caused by the
    // steps below.
    const int applied = view.applyCount();
    std::vector<bool> wraps;
    preferences.onChangeWordWrap = [&](bool v) { wraps.push_back(v); };
    preferences.update();
    EXPECT_EQ(view.applyCount(), applied) << "nothing changed but a callback";
    // The callback handed over by that update is the one a click reaches.
    view.wordWrapView->click();
    // The click reports the opposite of the current value, true for a stored false, and leaves
    // both the box and the controller's field alone.
    EXPECT_EQ(wraps, std::vector<bool>{true});
    EXPECT_FALSE(view.wordWrapView->isChecked()) << "the box waits for the value to come back";

    preferences.wordWrap = true;
    preferences.update();
    EXPECT_EQ(view.applyCount(), applied + 1);
    EXPECT_TRUE(view.wordWrapView->isChecked());
}

TEST(PreferencesTest, TextHandlersReachTheCurrentCallback) {
    Preferences preferences;
    preferences.update();
    qint64 first = 0, second = 0;
    preferences.onChangeFontSize = [&](qint64 v) { first = v; };
    // The getter returns the view's text handler and the second pair of parentheses runs it, as if
    // "20" had been typed; the controller parses the text and passes on the number 20.
    preferences.view().onChangeFontSize()("20");
    // Replaced without another update: the handler looks the callback up.
    preferences.onChangeFontSize = [&](qint64 v) { second = v; };
    preferences.view().onChangeFontSize()("30");
    EXPECT_EQ(first, 20);
    EXPECT_EQ(second, 30);
}

TEST(PreferencesTest, WindowIsMadeOnceAndClosingOnlyHidesIt) {
    Preferences preferences;
    PreferencesWindow* window = &preferences.window();
    EXPECT_EQ(window->windowTitle(), "Preferences — Quillarium");
    EXPECT_EQ(window->size(), QSize(340, 300));
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    window->setContentView(&preferences.view());
    window->show();
    // Centred with the size the content gave it, not the first 340 by 300.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Halving odd sizes can shift a centre by one pixel each way, and one in x plus one in y gives
    // the 2 allowed here.
    EXPECT_LE((window->geometry().center() - screen.center()).manhattanLength(), 2)
        << "window " << window->width() << " by " << window->height();
    // Moves the window 48 pixels in Manhattan length, far beyond the tolerance above, so a second
    // centring could not go unnoticed.
    window->move(window->pos() + QPoint(37, 11));
    const QPoint moved = window->pos();
    // Closing must hide the window without deleting it, because the same pointer is used for the
    // rest of the test.
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());

    EXPECT_EQ(&preferences.window(), window);
    // Setting the same content again and showing the window is the path for reopening it, and
    // neither step may reset the position.
    preferences.window().setContentView(&preferences.view());
    preferences.window().show();
    EXPECT_EQ(window->pos(), moved) << "shown again where it was, not centred again";
    EXPECT_EQ(window->contentView(), &preferences.view());
}

TEST(PreferencesViewTest, FreshViewShowsEverythingOffAndTheShortcutControlsDisabled) {
    PreferencesView view;
    for (viewkit::Checkbox* box : {view.wordWrapView, view.useTabsView, view.serviceEnabledView,
                                   view.systemClipboardEnabledView, view.globalShortcutEnabledView,
                                   view.shortcutDoublePressView}) {
        EXPECT_FALSE(box->isChecked()) << box->text().toStdString();
    }
    EXPECT_EQ(view.indentWidthTextInputView->textInputView->text(), "");
    EXPECT_EQ(view.indentWidthTextInputView->textInputView->placeholderText(), "Width");
    EXPECT_EQ(view.fontSizeTextInputView->textInputView->placeholderText(), "Size");
    EXPECT_FALSE(view.shortcutInputView->recorder->isEnabled());
    // A view on its own holds no shortcut; the default one arrives with the controller's update().
    EXPECT_FALSE(view.shortcutInputView->recorder->objectValue());
    EXPECT_FALSE(view.shortcutDoublePressView->isEnabled());
    EXPECT_EQ(view.systemClipboardEnabledView->text(), "Use system shortcut (Double Ctrl+C)");
}

TEST(PreferencesViewTest, ClickWithoutCallbackChangesNothing) {
    PreferencesView view;
    // With no callback nobody can answer the request, so the box must not toggle by itself and
    // drift away from the view's value.
    view.useTabsView->click();
    EXPECT_FALSE(view.useTabsView->isChecked());
    EXPECT_FALSE(view.useTabs());
}

TEST(PreferencesViewTest, CustomShortcutSettingEnablesItsControls) {
    PreferencesView view;
    // Set while the custom shortcut is still off: the box shows the stored choice even though it
    // cannot be clicked yet.
    view.setCustomShortcutDouble(true);
    EXPECT_TRUE(view.shortcutDoublePressView->isChecked());
    EXPECT_FALSE(view.shortcutDoublePressView->isEnabled());
    view.setCustomShortcutEnabled(true);
    EXPECT_TRUE(view.shortcutDoublePressView->isEnabled());
    EXPECT_TRUE(view.shortcutInputView->recorder->isEnabled());
    view.setCustomShortcutEnabled(false);
    EXPECT_FALSE(view.shortcutInputView->recorder->isEnabled());
}

TEST(PreferencesViewTest, CustomShortcutRowIsSharedEquallyAndNoTextIsCut) {
    Preferences preferences;
    PreferencesView& view = preferences.view();
    preferences.window().setContentView(&view);
    preferences.window().show();
    for (int extra : {0, 150}) {
        // The widening builds on the current size, so the first round measures the natural width
        // and the second the same window 150 pixels wider.
        preferences.window().setFixedSize(preferences.window().size() + QSize(extra, 0));
        // Lets the pending resize and layout events run; the widths read below could otherwise be
        // those from before the change.
        QApplication::processEvents();
        SCOPED_TRACE(view.width());
        EXPECT_EQ(view.globalShortcutEnabledView->width(), view.shortcutInputContainerView->width());
        // QRect::right() is the last pixel inside the rectangle, hence the extra 1. A box at x 0
        // with width 100 has right 99, and a neighbour at 106 gives 106 - 99 - 1 = 6.
        EXPECT_EQ(view.shortcutInputContainerView->x() - view.globalShortcutEnabledView->geometry().right() - 1, 6);
        // Equal halves are acceptable only while the checkbox still gets the width its text asks
        // for.
        EXPECT_GE(view.globalShortcutEnabledView->width(), view.globalShortcutEnabledView->sizeHint().width());
        for (viewkit::QLVTextField* title : {view.editorTitleView, view.behaviorTitleView}) {
            EXPECT_GE(title->width(), 60);
            EXPECT_GE(title->width(), title->sizeHint().width()) << title->stringValue().toStdString();
        }
        for (viewkit::Checkbox* box : {view.serviceEnabledView, view.systemClipboardEnabledView}) {
            EXPECT_GE(box->width(), box->sizeHint().width()) << box->text().toStdString();
        }
    }
}

TEST(PreferencesViewTest, TypedNumbersAreReportedWithinTheirLimits) {
    PreferencesView view;
    view.show();
    QStringList fontSizes, tabWidths;
    view.setOnChangeFontSize([&](const QString& t) { fontSizes << t; });
    view.setOnChangeTabWidth([&](const QString& t) { tabWidths << t; });
    // The keys arrive one at a time, so the field passes through "1" and "15" before "150"; only
    // the last report is compared, and it has been cut to the maximum.
    QTest::keyClicks(view.fontSizeTextInputView->textInputView, "150");
    ASSERT_FALSE(fontSizes.isEmpty());
    EXPECT_EQ(fontSizes.last(), "100");
    QTest::keyClicks(view.indentWidthTextInputView->textInputView, "1");
    // The field holds back a number below the minimum because more digits may follow. The
    // controller's handler, given the same "1" directly, would report 2, so this silence comes
    // from the view's side.
    EXPECT_TRUE(tabWidths.isEmpty());
    EXPECT_EQ(view.indentWidthTextInputView->textInputView->text(), "1");
}

// A size the program refuses ("5", below 8) shows while typed, as the start
// of "50" would; once editing ends the field shows the size in effect, never
// a value that is not.
TEST(PreferencesViewTest, ARefusedFontSizeGivesWayToTheSizeInEffect) {
    Preferences preferences;
    preferences.fontSize = 13;
    // As the application does: a taken size comes back as the value.
    preferences.onChangeFontSize = [&](qint64 size) {
        preferences.fontSize = size;
        preferences.update();
    };
    preferences.update();
    preferences.view().show();
    viewkit::NumberInput* const field = preferences.view().fontSizeTextInputView->textInputView;
    const struct Row {
        const char* name;
        const char* typed;
        // Each row ends editing in its own way, since Return and loss of focus must both bring
        // back the size in effect.
        std::function<void()> endEditing;
        const char* shown;
    } rows[] = {
        {"Return", "5", [&] { QTest::keyClick(field, Qt::Key_Return); }, "13"},
        {"focus leaves", "5",
         [&] {
             // Sent straight to the field, so the result does not depend on the platform giving
             // the test window real keyboard focus.
             QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
             QApplication::sendEvent(field, &out);
         },
         "13"},
        {"emptied", "", [&] { QTest::keyClick(field, Qt::Key_Return); }, "13"},
        {"a size taken stays", "20", [&] { QTest::keyClick(field, Qt::Key_Return); }, "20"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        field->selectAll();
        // Empties the field without changing the size in effect, because empty text is not a
        // number. The "emptied" row types nothing more and so ends editing in this state.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, row.typed);
        EXPECT_EQ(field->text().toStdString(), row.typed);
        row.endEditing();
        EXPECT_EQ(field->text().toStdString(), row.shown);
        // Goes through the callback to put both controller and field back to 13, so a row that
        // follows an accepted size such as 20 starts from the same state.
        preferences.onChangeFontSize(13);
    }
}

TEST(PreferencesViewTest, ShortcutComparedByValue) {
    PreferencesView view;
    view.setCustomShortcutKey(SRShortcutKey::defaultShortcut());
    const int applied = view.applyCount();
    // An equal shortcut passed a second time must not count as a change, otherwise repeated
    // updates would apply the view for nothing.
    view.setCustomShortcutKey(SRShortcutKey::defaultShortcut());
    EXPECT_EQ(view.applyCount(), applied);
    SRShortcutKey other = SRShortcutKey::defaultShortcut();
    // A difference in one member is enough to make the shortcuts unequal and cause exactly one
    // more apply.
    other.characters = "x";
    view.setCustomShortcutKey(other);
    EXPECT_EQ(view.applyCount(), applied + 1);
}

}  // namespace
