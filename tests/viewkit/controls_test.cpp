/*
 * Checks the checkbox, dropdown, context menu and button against one idea: the owner holds the
 * state, and a user's action is only a request reported through a callback. The tests click or
 * press keys, record what the callbacks receive, and compare it with what the control shows
 * afterwards. Dropdown focus drawing is judged from grabbed pixels, and that test needs a window
 * that is really active.
 */
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "tests/support/contrast.h"
#include "tests/viewkit/qt_printers.h"
#include "viewkit/button.h"
#include "viewkit/checkbox.h"
#include "viewkit/context_menu.h"
#include "viewkit/controlled_dropdown.h"

using namespace viewkit;

// Qt toggles a checkbox by itself on a click; here the toggle must be undone unless the owner
// assigns the new state.
TEST(Checkbox, AClickReportsTheAskedStateAndShowsOnlyTheOwners) {
    struct Case {
        const char* name;
        Qt::CheckState start;
        bool tristate;
        // Tells whether a callback is installed at all, only records the request, or also assigns
        // the requested state to the box.
        enum { none, ignores, writesBack } owner;
        Qt::CheckState shown;
        std::vector<bool> received;
    };
    // In the last row a tristate box moves from unchecked to partially checked on a click. The
    // callback takes a bool, so this in-between state arrives as false.
    const std::vector<Case> cases = {
        {"off, no callback: stays off", Qt::Unchecked, false, Case::none, Qt::Unchecked, {}},
        {"off, owner accepts: on", Qt::Unchecked, false, Case::writesBack, Qt::Checked, {true}},
        {"on, owner ignores: stays on", Qt::Checked, false, Case::ignores, Qt::Checked, {false}},
        {"on, owner accepts: off", Qt::Checked, false, Case::writesBack, Qt::Unchecked, {false}},
        {"mixed asked for counts as off", Qt::Unchecked, true, Case::ignores, Qt::Unchecked, {false}},
    };
    for (const Case& c : cases) {
        Checkbox box;
        box.setText("Word wrap");
        box.setTristate(c.tristate);
        box.setCheckState(c.start);
        // The box is never laid out, so it needs a real size for the click at its centre to hit
        // it.
        box.resize(box.sizeHint());
        std::vector<bool> received;
        if (c.owner != Case::none) {
            // Each row lists at most one report, so the assignment made inside this callback must
            // not trigger a second one.
            box.setOnChange([&, c](bool on) {
                received.push_back(on);
                if (c.owner == Case::writesBack) box.setCheckState(on ? Qt::Checked : Qt::Unchecked);
            });
        }
        QTest::mouseClick(&box, Qt::LeftButton, {}, box.rect().center());
        EXPECT_EQ(box.checkState(), c.shown) << c.name;
        EXPECT_EQ(received, c.received) << c.name;
    }
}

// The dropdown has no bezel to light up: Tab to it shows a ring that stands
// out from the window; focus elsewhere shows none.
TEST(ControlledDropdown, KeyboardFocusShowsARing) {
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* dropdown = new ControlledDropdown({"Plain Text", "C", "Go"}, 0, &window);
    auto* layout = new QHBoxLayout(&window);
    layout->addWidget(field);
    layout->addWidget(dropdown);
    window.setAutoFillBackground(true);
    window.show();
    window.activateWindow();
    // Keyboard focus works only in an active window, so going on without one would make the focus
    // checks meaningless.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto shown = [&] { return dropdown->grab().toImage(); };
    // Pixels of the outermost edge that differ from the window.
    const auto edgeContrast = [&](const QImage& image) {
        const QColor background = window.palette().color(QPalette::Window);
        // Starts at 1, the contrast of a colour with itself, so an edge that matches the window
        // exactly yields 1.
        double best = 1;
        // Looks only at the top and bottom pixel rows and leaves out 4 pixels at each end, which
        // keeps the corners out of the measurement.
        for (int x = 4; x < image.width() - 4; ++x)
            for (int y : {0, image.height() - 1})
                best = std::max(best, testsupport::contrastRatio(image.pixelColor(x, y), background));
        return best;
    };

    // Puts focus on the line edit first, so the reference picture shows the dropdown without focus
    // and Tab has a place to start from.
    field->setFocus(Qt::MouseFocusReason);
    const QImage unfocused = shown();
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(dropdown->hasFocus());
    const QImage tabbed = shown();
    EXPECT_NE(tabbed, unfocused);
    EXPECT_GE(edgeContrast(tabbed), 3.0);
    EXPECT_LT(edgeContrast(unfocused), 1.5);

    // Going back must restore the picture pixel for pixel, so no trace of the ring may remain.
    QTest::keyClick(dropdown, Qt::Key_Backtab);
    ASSERT_TRUE(field->hasFocus());
    EXPECT_EQ(shown(), unfocused) << "the ring goes with the focus";
}

// Refilling the items would disturb the selection and an open menu, so an unchanged list has to be
// recognised.
TEST(ControlledDropdown, RebuildsItsItemsOnlyWhenATitleChanges) {
    ControlledDropdown dropdown({"Plain Text", "C", "Go"}, 1);
    EXPECT_EQ(dropdown.currentIndex(), 1);
    // Attached after construction, so the rows inserted by the constructor are not counted.
    QSignalSpy inserted(dropdown.model(), &QAbstractItemModel::rowsInserted);
    dropdown.setValues({"Plain Text", "C", "Go"});
    EXPECT_EQ(inserted.count(), 0) << "same titles: the menu is left alone";
    dropdown.setValues({"Plain Text", "C++", "Go"});
    EXPECT_GT(inserted.count(), 0);
    EXPECT_EQ(dropdown.itemText(1), "C++");

    dropdown.setSelectedIndex(2);
    EXPECT_EQ(dropdown.currentIndex(), 2);
    // With three items the last valid index is 2, so 3 is ignored, whereas -1 is accepted as a
    // value of its own.
    dropdown.setSelectedIndex(3);
    EXPECT_EQ(dropdown.currentIndex(), 2) << "an index past the end keeps the shown selection";
    dropdown.setSelectedIndex(-1);
    EXPECT_EQ(dropdown.currentIndex(), -1) << "-1 selects nothing";
}

// A combo box moves to the picked item before it announces the pick. The control has to put the
// owner's item back first and only then report.
TEST(ControlledDropdown, APickShowsOnlyOnceTheOwnerAssignsIt) {
    struct Case {
        const char* name;
        qint64 selected;
        Qt::Key key;
        bool hasCallback;
        bool ownerAccepts;
        int shownAfter;
        std::vector<qint64> reported;
    };
    const std::vector<Case> cases = {
        {"pick of another item is reported, owner's item stays", 0, Qt::Key_Down, true, false, 0, {1}},
        {"owner accepts the pick", 0, Qt::Key_Down, true, true, 1, {1}},
        {"no callback: the pick is undone", 1, Qt::Key_Up, false, false, 1, {}},
    };
    for (const Case& c : cases) {
        ControlledDropdown dropdown({"a", "b", "c"}, c.selected);
        std::vector<qint64> reported;
        // Records what is on display at the moment of the report, which the final index alone
        // could not reveal.
        std::vector<int> shownDuringCallback;
        if (c.hasCallback) {
            dropdown.setOnChangeIndex([&, c](qint64 index) {
                reported.push_back(index);
                shownDuringCallback.push_back(dropdown.currentIndex());
                // Assigning here is the only way a pick becomes visible: in the second row Down
                // asks for 1, and 1 is shown once it is assigned.
                if (c.ownerAccepts) dropdown.setSelectedIndex(index);
            });
        }
        QTest::keyClick(&dropdown, c.key);
        EXPECT_EQ(dropdown.currentIndex(), c.shownAfter) << c.name;
        EXPECT_EQ(reported, c.reported) << c.name;
        for (int shown : shownDuringCallback) EXPECT_EQ(shown, c.selected) << c.name << ": owner's item shown first";
    }

    ControlledDropdown dropdown({"a", "b"}, 1);
    int calls = 0;
    dropdown.setOnChangeIndex([&](qint64) { ++calls; });
    // Emitted by hand to stand for choosing the item that is already selected, which changes no
    // index.
    emit dropdown.activated(1);
    EXPECT_EQ(calls, 0) << "picking the selected item reports nothing";
}

namespace {

// The menu template needs only isSeparator() and title() from its item type. The note id shows
// that the callback receives the whole item and not just its title.
struct Entry {
    QString name;
    bool separator = false;
    int noteId = 0;
    bool isSeparator() const { return separator; }
    QString title() const { return name; }
};

}  // namespace

TEST(ContextMenu, BuildsEntriesFromItemsAndReportsTheChosenOne) {
    ContextMenu<Entry> menu;
    const std::vector<Entry> items = {{"Copy Text", false, 7}, {"", true, 0}, {"Delete", false, 9}};
    // The second call must replace the entries, not append to them; appending would leave six
    // actions.
    menu.setContextMenuItems(items);
    menu.setContextMenuItems(items);
    ASSERT_EQ(menu.actions().size(), 3) << "setting the same list twice gives one set of entries";
    EXPECT_TRUE(menu.actions()[1]->isSeparator());
    EXPECT_EQ(menu.actions()[2]->text(), "Delete");

    menu.actions()[2]->trigger();  // no onAction yet: ignored

    std::vector<int> chosen;
    // The trigger made before this callback existed must not be delivered late, so the list holds
    // only 9 and 7, in the order they were triggered below.
    menu.setOnAction([&](const Entry& entry) { chosen.push_back(entry.noteId); });
    menu.actions()[2]->trigger();
    menu.actions()[0]->trigger();
    EXPECT_EQ(chosen, (std::vector<int>{9, 7}));

    // Belongs to no menu, so handleAction finds no item for it and must leave the record at two
    // entries.
    QAction foreign("Foreign");
    menu.handleAction(&foreign);
    EXPECT_EQ(chosen.size(), 2u) << "an entry without one of this menu's items calls nothing";

    menu.setContextMenuItems({});
    EXPECT_TRUE(menu.actions().isEmpty());
}

TEST(Button, AppliesItsValuesOnEveryWrite) {
    Button plain;
    EXPECT_EQ(plain.text(), "");
    EXPECT_FALSE(plain.isDown());
    plain.resize(80, 30);
    QTest::mouseClick(&plain, Qt::LeftButton);  // nothing to call

    Button button("Export", false);
    int clicks = 0;
    button.setOnClick([&] { ++clicks; });
    button.resize(80, 30);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    // Qt raises a button when the mouse is released, so the highlight has to be put back after
    // each click to last until it is assigned false.
    button.setHighlight(true);
    EXPECT_TRUE(button.isDown());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(button.isDown()) << "highlighted until assigned false";
    button.setHighlight(false);
    EXPECT_FALSE(button.isDown());
    EXPECT_EQ(button.text(), "Export");
}
