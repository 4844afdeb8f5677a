// Renders every control in its main states to PNG files under the build
// folder (viewkit-gallery/) for a reviewer's eyes, and checks the sizes and
// the colours the design fixes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include "viewkit/button.h"
#include "viewkit/checkbox.h"
#include "viewkit/colored_button.h"
#include "viewkit/colors.h"
#include "viewkit/context_menu.h"
#include "viewkit/controlled_dropdown.h"
#include "viewkit/controlled_search_field.h"
#include "viewkit/labeled_number_input.h"
#include "viewkit/labeled_text_input.h"
#include "viewkit/qlv_image_view.h"
#include "viewkit/qlv_text_field.h"
#include "viewkit/text_styles.h"
#include "viewkit/vertical_divider.h"

using namespace viewkit;

namespace {

// Uses the build folder from the environment, or the system's temporary folder if the variable is
// unset. mkpath creates missing parents and also succeeds when the folder already exists, so
// calling this for every picture does no harm.
QString galleryDir() {
    const QString build = qEnvironmentVariable("QUILLARIUM_BUILD_DIR", QDir::tempPath());
    const QString dir = build + "/viewkit-gallery";
    QDir().mkpath(dir);
    return dir;
}

// Shows `widget` on a dark backdrop like the notes window's, and saves it.
QImage picture(QWidget& widget, const QString& name, QSize size = {}) {
    // The default QSize is invalid, which selects the widget's own hint. The lower bound of 1 x 1
    // covers widgets whose hint is empty, because grabbing those would give no image.
    widget.resize(size.isValid() ? size : widget.sizeHint().expandedTo(QSize(1, 1)));
    // Without this the widget would not paint the Window colour set below, and tests comparing
    // pixels with app1 would fail.
    widget.setAutoFillBackground(true);
    QPalette dark = widget.palette();
    dark.setColor(QPalette::Window, Colors::app1());
    dark.setColor(QPalette::WindowText, Qt::white);
    widget.setPalette(dark);
    widget.show();
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns an image.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
    // Lets pending layout and paint events run before the grab.
    QApplication::processEvents();
    const QImage image = widget.grab().toImage();
    EXPECT_TRUE(image.save(galleryDir() + "/" + name + ".png")) << name.toStdString();
    return image;
}

// Delivers the event straight to the widget and returns once it is handled. Sending a press with
// no release leaves a button held down while its picture is taken.
void sendMouse(QWidget& widget, QEvent::Type type, QPoint at) {
    QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)),
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// A point of the fill, away from the title and the rounded corners.
QColor fillAt(const QImage& image) { return image.pixelColor(3, image.height() / 2); }

}  // namespace

TEST(Gallery, ColoredButtonStates) {
    struct State {
        const char* name;
        bool highlight;
        bool pressed;
        QColor fill;
    };
    // Pressed takes priority over highlighted: the last two rows expect the same grey although
    // only one of them is highlighted.
    const std::vector<State> states = {
        {"colored-button-rest", false, false, Colors::grey800()},
        {"colored-button-highlighted", true, false, Colors::green800()},
        {"colored-button-pressed", false, true, Colors::grey500()},
        {"colored-button-pressed-highlighted", true, true, Colors::grey500()},
    };
    for (const State& state : states) {
        ColoredButton button("New Note", state.highlight);
        // Sized before the press, so that the point (4, 4) lies inside the button when the event
        // arrives.
        button.resize(button.sizeHint());
        if (state.pressed) sendMouse(button, QEvent::MouseButtonPress, {4, 4});
        const QImage image = picture(button, state.name);
        // The image is measured in device pixels, so this equality relies on a display scale of 1.
        EXPECT_EQ(image.size(), button.sizeHint()) << state.name;
        EXPECT_EQ(image.height(), 21) << state.name << ": a 15-point title line and 3 points above and below";
        EXPECT_EQ(fillAt(image), state.fill) << state.name;
    }

    // Compares whole pictures of two buttons that differ only in having received an enter event.
    ColoredButton rest("New Note", false), hovered("New Note", false);
    hovered.resize(hovered.sizeHint());
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QApplication::sendEvent(&hovered, &enter);
    // Proves that the event was taken in; without this check, equal pictures could simply mean
    // that the hover never registered.
    EXPECT_TRUE(hovered.hovered());
    EXPECT_EQ(picture(hovered, "colored-button-hovered"), picture(rest, "colored-button-rest"))
        << "hovering changes nothing visible";
}

TEST(Gallery, DividerAndLabels) {
    QWidget backdrop;
    auto* divider = new VerticalDivider;
    divider->setParent(&backdrop);
    // Placed by hand, with no layout, so the strip covers columns 10 to 13. The samples below rely
    // on this: column 11 is inside it and column 5 is outside.
    divider->setGeometry(10, 0, 4, 60);
    QPalette black = backdrop.palette();
    backdrop.setAutoFillBackground(true);
    const QImage image = picture(backdrop, "vertical-divider", QSize(24, 60));
    black.setColor(QPalette::Window, Colors::app1());
    // app2 (50, 50, 50) at 0.4 over app1 (20, 10, 27).
    const QColor blended = image.pixelColor(11, 30);
    // Works out as 32 for red, 26 for green and 36.2 for blue; the tolerance of 1 allows for
    // rounding in the blend.
    EXPECT_NEAR(blended.red(), 0.4 * 50 + 0.6 * 20, 1);
    EXPECT_NEAR(blended.green(), 0.4 * 50 + 0.6 * 10, 1);
    EXPECT_NEAR(blended.blue(), 0.4 * 50 + 0.6 * 27, 1);
    EXPECT_EQ(image.pixelColor(5, 30), Colors::app1()) << "nothing drawn beside the strip";

    QWidget labels;
    auto* column = new QVBoxLayout(&labels);
    // Each name is paired with a pointer to its style, and the name is also drawn as the sample
    // text, so every line of the picture labels itself.
    const std::vector<std::pair<const char*, const TextStyle*>> styles = {
        {"headline", &TextStyles::headline()},       {"subheadline", &TextStyles::subheadline()},
        {"noteListTitle", &TextStyles::noteListTitle()}, {"noteListDate", &TextStyles::noteListDate()},
        {"noteListLanguage", &TextStyles::noteListLanguage()}, {"regularWhite", &TextStyles::regularWhite()},
        {"regularAccent", &TextStyles::regularAccent()}, {"label", &TextStyles::label()},
    };
    for (const auto& [name, style] : styles) {
        QLVTextField* label = QLVTextField::labelWithString(QString(), &labels);
        label->setTextColor(QColor(Qt::white));
        label->setAttributedStringValue(style->apply(QString("%1: Quillarium notes").arg(name)));
        column->addWidget(label);
        // The line height is optional, so only styles that set one are checked. It may be
        // fractional while size hints are whole numbers, hence the rounding up: 15.2 would become
        // 16.
        if (style->lineHeight()) {
            EXPECT_EQ(label->sizeHint().height(), qCeil(*style->lineHeight())) << name;
        }
    }
    picture(labels, "text-styles", QSize(320, 300));
}

// The controls are created without a parent. Adding them to the column hands them to the panel,
// which shows them and deletes them at the end.
TEST(Gallery, InputsInTheirStates) {
    QWidget panel;
    auto* column = new QVBoxLayout(&panel);
    auto* empty = new TextInput;
    empty->setPlaceholderText("Placeholder");
    auto* filled = new TextInput;
    filled->setTextValue("Filled text input");
    auto* disabled = new TextInput;
    disabled->setTextValue("Disabled");
    disabled->setDisabled(true);
    auto* invisible = new TextInput;
    invisible->setTextValue("Invisible style: text only");
    invisible->setUsesInvisibleStyle(true);
    auto* search = new SearchField;
    search->setTextValue("search text");
    auto* dropdown = new ControlledDropdown({"Plain Text", "C++", "Python"}, 1);
    auto* checkOn = new Checkbox;
    checkOn->setText("Checked");
    checkOn->setChecked(true);
    auto* checkOff = new Checkbox;
    checkOff->setText("Disabled, unchecked");
    checkOff->setEnabled(false);
    auto* button = new Button("Plain button", false);
    auto* highlighted = new Button("Highlighted button", true);
    auto* number = new LabeledNumberInput("Font size", "points", "13", "13", 40, 8, 72);
    auto* text = new LabeledTextInput("Title", "(optional)", "untitled", "", 120);
    auto* plainRow = new LabeledNumberInput;
    // An empty list with nothing selected must still be drawn without trouble.
    auto* emptyDropdown = new ControlledDropdown(QStringList{}, -1);
    for (QWidget* widget : std::initializer_list<QWidget*>{empty, filled, disabled, invisible, search, dropdown,
                                                          checkOn, checkOff, button, highlighted, number, text,
                                                          plainRow, emptyDropdown}) {
        column->addWidget(widget);
    }
    // The layout has run by the time this returns, so the heights and the dropdown's geometry read
    // below are final.
    const QImage inputs = picture(panel, "inputs", QSize(360, 540));
    // The panel's height is set from outside, so this also shows that the field keeps its height
    // however the column shares out space.
    EXPECT_EQ(filled->height(), 22);
    // The dropdown draws no border: its outermost ring shows the backdrop.
    const QRect box = dropdown->geometry();
    int ringDifferences = 0;
    // The bounds are inclusive because QRect::right() is left + width - 1, the last column inside.
    // Each comparison adds 0 or 1, so the sum counts differing pixels; corners are visited by both
    // loops, which doesn't matter when zero is expected.
    for (int x = box.left(); x <= box.right(); ++x) {
        ringDifferences += inputs.pixelColor(x, box.top()) != Colors::app1();
        ringDifferences += inputs.pixelColor(x, box.bottom()) != Colors::app1();
    }
    for (int y = box.top(); y <= box.bottom(); ++y) {
        ringDifferences += inputs.pixelColor(box.left(), y) != Colors::app1();
        ringDifferences += inputs.pixelColor(box.right(), y) != Colors::app1();
    }
    EXPECT_EQ(ringDifferences, 0);
    EXPECT_EQ(number->height(), 20);
    EXPECT_EQ(text->height(), 20);

    panel.activateWindow();
    filled->setFocus();
    // A condition rather than an assertion: where the platform doesn't activate the window, the
    // focused picture is left out and the test can still pass.
    if (QTest::qWaitForWindowActive(&panel)) {
        EXPECT_TRUE(filled->hasFocus());
        picture(panel, "inputs-focused", QSize(360, 540));
    }
}

TEST(Gallery, ImageView) {
    // The image is twice as wide as high and has an off-centre colour edge at column 35, so the
    // pixels reveal both the scale and the cropping.
    QImage source(100, 50, QImage::Format_RGB32);
    source.fill(Colors::indigo400());
    for (int x = 0; x < 35; ++x) {
        for (int y = 0; y < 50; ++y) source.setPixelColor(x, y, Colors::amber500());
    }
    QLVImageView view;
    view.setImage(source);
    view.setCornerRadius(8);
    // Filling a 40 x 40 view from 100 x 50 takes the larger scale, 40 / 50 = 0.8. The 80-wide
    // result is centred, so 20 points are cut off on each side.
    const QImage image = picture(view, "image-view-aspect-fill", QSize(40, 40));
    // Drawn 80 x 40 at x = -20: of the 35 amber columns (28 points drawn)
    // only the last 8 points show.
    EXPECT_EQ(image.pixelColor(3, 20), Colors::amber500());
    // The colour edge falls at 35 * 0.8 - 20 = 8, between the two samples at 3 and 12. Both are
    // taken at mid-height, clear of the rounded corners.
    EXPECT_EQ(image.pixelColor(12, 20), Colors::indigo400());
}

namespace {

// An aggregate with a default for the separator flag, so {"Pin"} is a normal entry and {"", true}
// a dividing line.
struct MenuEntry {
    QString name;
    bool separator = false;
    bool isSeparator() const { return separator; }
    QString title() const { return name; }
};

}  // namespace

TEST(Gallery, ContextMenu) {
    ContextMenu<MenuEntry> menu;
    menu.setContextMenuItems({{"Copy Text"}, {"Pin"}, {"", true}, {"Delete"}});
    // The helper uses show(), which returns at once; running the menu with exec() would wait for a
    // choice that never comes.
    const QImage image = picture(menu, "context-menu");
    EXPECT_EQ(image.size(), menu.sizeHint());
}
