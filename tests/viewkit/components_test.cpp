/*
 * Drives viewkit's button, labelled inputs and divider with mouse and key events and checks what
 * they show, report and measure. Mouse events are sent straight to the widget, so the click cases
 * need only a size, while the geometry cases show the widget and lay it out first. Some input
 * cases play the owner of the value: whether their callback writes the reported text back decides
 * what the field shows next.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QTest>

#include "tests/viewkit/qt_printers.h"
#include "viewkit/colored_button.h"
#include "viewkit/colors.h"
#include "viewkit/labeled_number_input.h"
#include "viewkit/labeled_text_input.h"
#include "viewkit/text_styles.h"
#include "viewkit/vertical_divider.h"

using namespace viewkit;

namespace {

// A move names no changed button but has the left one held; a release names the left button with
// none held any more. Together they look like a real drag and its end.
void sendMouse(QWidget& widget, QEvent::Type type, QPoint position) {
    QMouseEvent event(type, QPointF(position), widget.mapToGlobal(QPointF(position)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Shows the widget at its size hint with every nested layout applied.
void layOut(QWidget& widget) {
    widget.resize(widget.sizeHint());
    widget.show();
    // A failed ASSERT_TRUE leaves only this helper; the calling test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    QApplication::processEvents();
}

std::optional<QColor> titleColor(const ColoredButton& button) {
    return button.titleView->attributedStringValue().attributes.foregroundColor;
}

}  // namespace

TEST(ColoredButton, ClicksCompleteOnlyInsideAPressedButton) {
    struct Case {
        const char* name;
        QPoint press;
        std::optional<QPoint> drag;
        QPoint release;
        // The look expected just before the release, so after the drag where there is one.
        bool pressedLook;
        int clicks;
    };
    // The button is 100 by 24, so x runs from 0 to 99 and a press at 100 already misses. Dragging
    // to 150 keeps the pressed look, but the release out there completes no click.
    const std::vector<Case> cases = {
        {"press and release inside", {10, 10}, {}, {20, 10}, true, 1},
        {"drag out and release outside", {10, 10}, QPoint(150, 10), {150, 10}, true, 0},
        {"press outside the bounds", {150, 10}, {}, {10, 10}, false, 0},
        {"the maximum edge is outside", {100, 10}, {}, {10, 10}, false, 0},
    };
    for (const Case& c : cases) {
        ColoredButton button("New Note", false);
        button.resize(100, 24);
        int clicks = 0;
        button.setOnClick([&] { ++clicks; });
        sendMouse(button, QEvent::MouseButtonPress, c.press);
        if (c.drag) sendMouse(button, QEvent::MouseMove, *c.drag);
        EXPECT_EQ(button.pressed(), c.pressedLook) << c.name;
        EXPECT_EQ(button.fillColor(), c.pressedLook ? Colors::grey500() : Colors::grey800()) << c.name;
        sendMouse(button, QEvent::MouseButtonRelease, c.release);
        EXPECT_FALSE(button.pressed()) << c.name;
        EXPECT_EQ(button.fillColor(), Colors::grey800()) << c.name << ": look restored on release";
        EXPECT_EQ(clicks, c.clicks) << c.name;
    }
}

TEST(ColoredButton, LooksFollowHighlightAndPress) {
    ColoredButton button("Find", true);
    button.resize(80, 24);
    EXPECT_EQ(button.fillColor(), Colors::green800());
    EXPECT_EQ(titleColor(button), QColor(Qt::white));
    EXPECT_EQ(button.titleView->attributedStringValue().attributes.paragraphStyle->alignment, TextAlignment::center);
    sendMouse(button, QEvent::MouseButtonPress, {5, 5});
    EXPECT_EQ(button.fillColor(), Colors::grey500());
    EXPECT_EQ(titleColor(button), Colors::green900()) << "pressed and highlighted: the accent title";
    sendMouse(button, QEvent::MouseButtonRelease, {5, 5});

    // Without the highlight the pressed title goes from green to black, while the released title
    // is white either way.
    button.setHighlight(false);
    sendMouse(button, QEvent::MouseButtonPress, {5, 5});
    EXPECT_EQ(titleColor(button), QColor(Qt::black)) << "pressed: the black title, also without onClick";
    sendMouse(button, QEvent::MouseButtonRelease, {5, 5});
    EXPECT_EQ(titleColor(button), QColor(Qt::white));
}

TEST(ColoredButton, ReplacedCallbackTakesEffectWithoutReapplying) {
    ColoredButton button;
    EXPECT_EQ(button.titleText(), "");
    EXPECT_FALSE(button.highlight());
    button.resize(50, 20);
    int first = 0, second = 0;
    button.setOnClick([&] { ++first; });
    // A marker: an update would put the button's empty title back, so its survival shows that
    // replacing the callback ran none.
    button.titleView->setStringValue("untouched");
    button.setOnClick([&] { ++second; });
    EXPECT_EQ(button.titleView->stringValue(), "untouched") << "no re-apply for a callback";
    sendMouse(button, QEvent::MouseButtonPress, {5, 5});
    sendMouse(button, QEvent::MouseButtonRelease, {5, 5});
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST(ColoredButton, SizesItselfAroundItsTitle) {
    ColoredButton button("Pin", false);
    const QSize title = button.titleView->sizeHint();
    // The margins are 8 at each side and 3 above and below, so a title 15 high makes a button 21
    // high.
    EXPECT_EQ(button.sizeHint(), QSize(title.width() + 16, 15 + 6));
    layOut(button);
    EXPECT_EQ(button.titleView->geometry(), QRect(8, 3, button.width() - 16, 15));
}

TEST(LabeledNumberInput, LaysOutItsRow) {
    LabeledNumberInput row("Indent width", "spaces", "2", "4", 30, 1, 16);
    layOut(row);
    const QRect label = row.labelView->geometry();
    const QRect wrapper = row.wrapperView->geometry();
    EXPECT_EQ(row.height(), 20);
    // Starting at 4 with a height of 16, the label ends at 20, level with the bottom of the row.
    EXPECT_EQ(label.topLeft(), QPoint(0, 4));
    EXPECT_EQ(label.height(), 16);
    // QRect::right() is the last column inside, so right() + 1 is the first one past the label,
    // and a gap of 10 follows. A label 60 wide has right() 59 and puts the wrapper at 70.
    EXPECT_EQ(wrapper, QRect(label.right() + 1 + 10, 0, 30, 20));
    // Geometry is relative to the parent widget, so the origin with the wrapper's size means that
    // the input fills the wrapper.
    EXPECT_EQ(row.textInputView->geometry(), QRect(0, 0, 30, 20));
    EXPECT_EQ(row.trailingLabelView->geometry().topLeft(), QPoint(wrapper.right() + 1 + 10, 4));
    EXPECT_EQ(row.textInputView->text(), "4");
    EXPECT_EQ(row.textInputView->placeholderText(), "2");
    EXPECT_EQ(row.labelView->attributedStringValue().attributes.font, TextStyles::label().font());

    row.setTextInputWidth(70);
    // The constraint is expected to change at once, but the wrapper's width is checked only after
    // the row has been laid out again.
    EXPECT_EQ(row.wrapperViewWidthAnchorConstraint->constant(), 70);
    layOut(row);
    EXPECT_EQ(row.wrapperView->width(), 70);
}

TEST(LabeledNumberInput, PlainRowIsEmpty) {
    LabeledNumberInput row;
    EXPECT_EQ(row.parameters(), LabeledNumberInput::Parameters{});
    EXPECT_EQ(row.wrapperViewWidthAnchorConstraint->constant(), 0) << "set from textInputWidth by the first update";
    EXPECT_EQ(row.textInputView->minimumValue(), 0);
    EXPECT_EQ(row.textInputView->maximumValue(), 0);
    EXPECT_EQ(row.labelView->stringValue(), "");
    EXPECT_EQ(LabeledNumberInput::Model::type(), "LabeledNumberInput");
}

TEST(LabeledNumberInput, ReportsOnlyAcceptedNumbers) {
    // An owner that keeps its value as text and writes each report back.
    LabeledNumberInput row("Font size", "", "", "4", 40, 8, 16);
    QStringList reported;
    row.setOnChange([&](const QString& text) {
        reported << text;
        row.setValueText(text);
    });
    // With everything selected, the first key replaces the 4 instead of being added to it.
    row.textInputView->selectAll();
    QTest::keyClicks(row.textInputView, "5");
    EXPECT_EQ(row.textInputView->text(), "5") << "below the minimum: shown, not reported";
    // The text would now be 50, over the maximum of 16, so it is brought down to 16, and that is
    // the only value reported.
    QTest::keyClicks(row.textInputView, "0");
    EXPECT_EQ(row.textInputView->text(), "16");
    EXPECT_EQ(reported, QStringList{"16"});
    EXPECT_EQ(row.valueText(), "16");
    // One step down from 16. valueText() follows because the callback writes the report back.
    QTest::keyClick(row.textInputView, Qt::Key_Down);
    EXPECT_EQ(row.valueText(), "15");

    // 300 is far over the maximum of 16: the limits hold for what is typed, not for what the owner
    // sets.
    row.setValueText("300");
    EXPECT_EQ(row.textInputView->text(), "300") << "an owner's value is shown as given";
}

TEST(LabeledNumberInput, ReplacingOnlyTheCallbackRunsNoUpdate) {
    LabeledNumberInput row("Tab", "", "", "10", 40, 1, 100);
    // The row's own placeholder is empty, so any update would wipe this marker.
    row.textInputView->setPlaceholderText("tampered");
    QStringList first, second;
    row.setOnChange([&](const QString& text) { first << text; });
    row.setOnChange([&](const QString& text) { second << text; });
    EXPECT_EQ(row.textInputView->placeholderText(), "tampered");
    // Typed into 10, a 1 gives 110 or 101, depending on the cursor. Both are over the maximum of
    // 100, so the report is 100 either way.
    QTest::keyClicks(row.textInputView, "1");
    EXPECT_TRUE(first.isEmpty());
    EXPECT_EQ(second, QStringList{"100"});
}

TEST(LabeledTextInput, KeepsAnEditOnlyWhenTheOwnerWritesItBack) {
    LabeledTextInput row("Name", "", "untitled", "", 120);
    QTest::keyClicks(row.textInputView, "ab");
    EXPECT_EQ(row.textInputView->text(), "") << "without onChange every keystroke is undone";

    // The write-back happens inside the callback, so "a" is already the row's value when "b"
    // arrives, and the text can grow key by key.
    row.setOnChange([&](const QString& text) { row.setValueText(text); });
    QTest::keyClicks(row.textInputView, "ab");
    EXPECT_EQ(row.textInputView->text(), "ab");
    EXPECT_EQ(row.valueText(), "ab");
    EXPECT_FALSE(row.textInputView->usesInvisibleStyle());
    EXPECT_EQ(LabeledTextInput::Model::type(), "LabeledTextInput");
}

TEST(VerticalDivider, IsAnEmptyTranslucentStrip) {
    VerticalDivider divider;
    EXPECT_TRUE(divider.findChildren<QWidget*>().isEmpty());
    // The hint is empty, so the strip's width and height have to come from whoever places it.
    EXPECT_EQ(divider.sizeHint(), QSize(0, 0));
    EXPECT_EQ(divider.fillColor(), Colors::app2());
    EXPECT_EQ(VerticalDivider::Model(QString("a"), {}), VerticalDivider::Model(QString("a"), {}));
    // An absent id and an empty one are different ids, as for the other models.
    EXPECT_NE(VerticalDivider::Model(), VerticalDivider::Model(QString(""), {}));
    EXPECT_EQ(VerticalDivider::Model::type(), "VerticalDivider");
}
