/*
 * Tests the note list from the text of a row up to the painted view. Tables first check how a
 * note's fields become two lines, a badge and a date, and single row items check placing, wrapping
 * and cutting. ListFixture then shows a list of three notes and records what its callbacks report,
 * so that selection, menus, repaints and the selection color can be checked on a live widget. The
 * last tests use long lists, where rebuilding rows or placing them late would matter.
 */
#include "app/list/note_list_delegate.h"
#include "app/list/note_list_item.h"
#include "app/list/note_list_model.h"
#include "app/list/note_list_view.h"
#include "app/list/row_text.h"
#include "app/notes/language_names.h"
#include "tests/support/contrast.h"
#include "viewkit/colors.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Fields not given stay absent instead of becoming empty, a difference the row text shows: an
// absent body gives an empty second line, an empty body a single space.
NotePtr makeNote(const QString& id, std::optional<QString> body = std::nullopt, std::optional<QString> title = std::nullopt,
                 std::optional<QString> language = std::nullopt, bool pinned = false) {
    auto note = std::make_shared<Note>();
    note->id = id;
    note->body = std::move(body);
    note->title = std::move(title);
    note->language = std::move(language);
    note->createdAt = 1'700'000'000'000.0;
    note->pinned = pinned;
    return note;
}

TEST(RowText, Lines) {
    struct Case {
        const char* name;
        std::optional<QString> body;
        std::optional<QString> title;
        QString line1, line2;
    };
    const std::vector<Case> cases = {
        {"title and indented lines", "  a\n  b", "T", "T", "a"},
        {"indented lines without title", "  a\n  b", std::nullopt, "a", "b"},
        {"empty title counts as none", "  a\n  b", "", "a", "b"},
        {"blank title counts as a title", "x", "  ", "  ", "x"},
        {"empty line keeps indentation", "  a\n\n  b", std::nullopt, "  a", ""},
        {"one line loses its indentation", "   solo", std::nullopt, "solo", " "},
        {"no body and no title", std::nullopt, std::nullopt, "", ""},
        {"empty body", "", std::nullopt, "", " "},
        {"CRLF line ends split", "one\r\ntwo", std::nullopt, "one", "two"},
        {"CR line ends split", "one\rtwo", std::nullopt, "one", "two"},
    };
    for (const auto& c : cases) {
        Note note;
        note.body = c.body;
        note.title = c.title;
        const RowLines lines = rowLines(note);
        EXPECT_EQ(lines.line1, c.line1) << c.name;
        EXPECT_EQ(lines.line2, c.line2) << c.name;
    }
}

TEST(RowText, LanguageBadge) {
    // The names without a badge are matched by exact spelling: "Text" and "text" give none, while
    // "TEXT" is shown like a language. Upper case may lengthen a name, as the sharp s turns into
    // two letters.
    const std::vector<std::pair<std::optional<QString>, std::optional<QString>>> cases = {
        {std::nullopt, std::nullopt}, {"", std::nullopt}, {"Plain Text", std::nullopt}, {"Text", std::nullopt},
        {"text", std::nullopt},       {"TEXT", "TEXT"},   {"Apex", "APEX"},            {"Azure CLI", "AZURE CLI"},
        {"straße", "STRASSE"},
    };
    for (const auto& [language, badge] : cases) {
        EXPECT_EQ(languageLabel(language), badge) << language.value_or("<absent>").toStdString();
    }
    EXPECT_EQ(rowDateText(std::nullopt), "");
    EXPECT_FALSE(rowDateText(1'700'000'000'000.0).isEmpty());
    // A stored date no calendar year can show gives no text, not a wrong one.
    EXPECT_EQ(rowDateText(1e308), "");
    EXPECT_EQ(rowDateText(-1e18), "");
}

TEST(NoteListItem, BadgeAndPinPlacement) {
    struct Case {
        const char* name;
        std::optional<QString> language;
        bool pinned;
        bool badgeShown, pinShown;
    };
    // The item shows a badge for an empty string too and hides it just for an absent one; it is
    // languageLabel that turns an empty language into an absent badge.
    const std::vector<Case> cases = {
        {"neither", std::nullopt, false, false, false},
        {"pin only", std::nullopt, true, false, true},
        {"badge only", "GO", false, true, false},
        {"empty badge still shows", "", false, true, false},
        {"both", "GO", true, true, true},
    };
    for (const auto& c : cases) {
        NoteListItem item(NoteListItem::Parameters{"first line", "second", "1/1/24", c.language, c.pinned});
        item.resize(300, 100);
        item.show();
        // Asked for a height of 100, the item must still come out 80 high.
        EXPECT_EQ(item.height(), 80) << c.name;
        // isHidden reads the widget's own hidden flag, so the answer does not depend on whether
        // the window has reached the screen.
        EXPECT_EQ(!item.languageContainerView->isHidden(), c.badgeShown) << c.name;
        EXPECT_EQ(!item.pinImageView->isHidden(), c.pinShown) << c.name;
        const int line1Left = item.line1View->mapTo(&item, QPoint(0, 0)).x();
        // Without a pin the text starts at 20; a pin moves it right by 12 + 6, to 38.
        EXPECT_EQ(line1Left, c.pinShown ? 20 + 12 + 6 : 20) << c.name;
        // The date ends where the badge begins, with no gap between the containers. Without a
        // badge it ends at 280, which is 20 short of the row's width of 300.
        const int dateRight = item.dateContainerView->mapTo(&item, QPoint(item.dateContainerView->width(), 0)).x();
        if (c.badgeShown) {
            EXPECT_EQ(dateRight, item.languageContainerView->mapTo(&item, QPoint(0, 0)).x()) << c.name;
        } else {
            EXPECT_EQ(dateRight, 280) << c.name;
        }
        // The divider takes the last pixel line of the 80, y = 79, and runs from the text's left
        // margin to the row's right edge, 20 + 280 = 300.
        EXPECT_EQ(item.dividerView->geometry(), QRect(20, 79, 280, 1)) << c.name;
    }
}

// Every language's badge shows its whole name in upper case at the list's
// width, measured in the badge's own font; a name no pill can hold ends in
// an ellipsis.
TEST(NoteListItem, BadgesShowWholeLanguageNames) {
    // The row decides how wide its badge is; the text is then laid out in just that room, so a
    // name that does not fit comes back cut.
    const auto badgeLines = [](const QString& language, int width) {
        NoteListItem item(NoteListItem::Parameters{"first line", "second", "12/13/26", languageLabel(language), false});
        item.resize(width, 100);
        item.show();
        const viewkit::QLVTextField* badge = item.languageView;
        return badge->layoutLines(badge->width(), badge->height());
    };
    for (const QString& language : languageNames()) {
        // languageLabel gives no badge for this name, so there would be nothing to measure.
        if (language == u"Plain Text") continue;
        SCOPED_TRACE(language.toStdString());
        const auto lines = badgeLines(language, 300);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, language.toUpper());
    }
    // In a row 90 wide the two words must stay on one line and be cut, not wrap onto a second.
    const auto narrow = badgeLines(QStringLiteral("Visual Basic"), 90);
    ASSERT_EQ(narrow.size(), 1u);
    EXPECT_TRUE(narrow[0].text.endsWith(QChar(0x2026))) << narrow[0].text.toStdString();
}

// Every label of a row breaks by word, the two text lines held to one line:
// a long first line is cut with an ellipsis at the right content edge, a
// second line with a line break shows its first line, the date shows whole.
TEST(NoteListItem, RowLabelsWrapByWord) {
    const QString line1 = "first line, far too long for the row to hold on a single line of it";
    NoteListItem item(NoteListItem::Parameters{line1, "second\nthird", "12/13/26", "GO", false});
    item.resize(300, 100);
    item.show();
    const auto shownLines = [](const viewkit::QLVTextField* label) {
        return label->layoutLines(label->width(), label->height());
    };
    const QChar ellipsis(0x2026);

    const auto first = shownLines(item.line1View);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0].text.endsWith(ellipsis)) << first[0].text.toStdString();
    // Without its last character, the ellipsis, the shown text must be an unchanged beginning of
    // the full one.
    EXPECT_TRUE(line1.startsWith(first[0].text.chopped(1))) << first[0].text.toStdString();
    const auto second = shownLines(item.line2View);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].text, QString("second") + ellipsis);
    const auto date = shownLines(item.dateView);
    ASSERT_EQ(date.size(), 1u);
    EXPECT_EQ(date[0].text, "12/13/26");

    // One line of a row label is drawn alike by word wrapping and by tail
    // truncation; a text wider than its room (the date has no line limit) is
    // not, so each label's own mode is what keeps the rule.
    const std::vector<std::pair<const viewkit::QLVTextField*, int>> labels = {
        {item.line1View, 1}, {item.line2View, 1}, {item.dateView, 0}, {item.languageView, 1}};
    for (const auto& [label, lines] : labels) {
        EXPECT_EQ(label->lineBreakMode(), viewkit::LineBreakMode::byWordWrapping);
        EXPECT_EQ(label->maximumNumberOfLines(), lines);
    }
}

// A list over three notes that differ in what they carry: a has just a body; b has a title, a
// language and a pin as well; c has nothing but its id. The callbacks note down the ids they are
// given, so a test can tell a report from silence.
struct ListFixture : ::testing::Test {
    ListFixture()
        : notes{makeNote("a", "alpha"), makeNote("b", "beta", "Bee", "Go", true), makeNote("c")},
          list(notes, std::nullopt, [this](const QString& id) { selected.push_back(id); }) {
        list.resize(300, 500);
        list.show();
        list.onDeleteNote = [this](const QString& id) { deleted.push_back(id); };
        list.onPinNote = [this](const QString& id) { pinnedIds.push_back(id); };
    }
    // Gives -1 when no row is selected.
    int selectedRow() const {
        const auto rows = list.tableView()->selectionModel()->selectedIndexes();
        return rows.isEmpty() ? -1 : rows.front().row();
    }
    // The point is in the viewport's coordinates, so clicks at it must be sent to the viewport and
    // not to the table.
    QPoint rowCenter(int row) const { return list.tableView()->visualRect(list.tableView()->model()->index(row, 0)).center(); }

    std::vector<NotePtr> notes;
    std::vector<QString> selected, deleted, pinnedIds;
    // Stays the last member: its constructor takes the notes and its callbacks write to the
    // vectors above, which are thus built before it and destroyed after it.
    NoteListView list;
};

TEST_F(ListFixture, SameIdsDoNotRebuildRowsAndASwapDoes) {
    list.setSelectedId(QStringLiteral("b"));
    QSignalSpy resets(list.tableView()->model(), &QAbstractItemModel::modelReset);
    // This copies the pointers, not the notes, so the new title goes into the very note the list
    // was given, and the ids and their order stay the same.
    auto same = notes;
    same[0]->title = QStringLiteral("changed");
    list.setNotes(same);
    EXPECT_EQ(resets.count(), 0);
    // The same ids in another order do count as a change: the model resets once, and the selection
    // must follow b from row 1 to row 0.
    std::swap(same[0], same[1]);
    list.setNotes(same);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(selectedRow(), 0);  // b moved up and stays selected
    // Neither the owner's call nor the selection's move with the reset may look like a user's
    // choice.
    EXPECT_TRUE(selected.empty());
}

TEST_F(ListFixture, ClickReportsOnceAndTheOwnersSelectionReportsNothing) {
    list.setSelectedId(QStringLiteral("a"));
    EXPECT_TRUE(selected.empty());
    QTest::mouseClick(list.tableView()->viewport(), Qt::RightButton, {}, rowCenter(1));
    EXPECT_TRUE(selected.empty());  // a right click only asks for the menu
    EXPECT_EQ(selectedRow(), 0);
    QTest::mouseClick(list.tableView()->viewport(), Qt::LeftButton, {}, rowCenter(2));
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.front(), "c");
    // The owner answers a click by setting the same id; this must not report c a second time.
    list.setSelectedId(QStringLiteral("c"));
    EXPECT_EQ(selected.size(), 1u);
    EXPECT_EQ(selectedRow(), 2);
    list.setSelectedId(std::nullopt);
    EXPECT_EQ(selectedRow(), -1);
    EXPECT_EQ(selected.size(), 1u);
}

TEST_F(ListFixture, ContextMenuEntriesAndActions) {
    // The test takes ownership of each menu it asks for. The list has rows 0 to 2, so 3 and -1 lie
    // just outside it and must give no menu.
    std::unique_ptr<QMenu> none(list.menuForRow(3));
    EXPECT_FALSE(none);
    EXPECT_FALSE(std::unique_ptr<QMenu>(list.menuForRow(-1)));

    auto titles = [](QMenu* menu) {
        QStringList result;
        for (QAction* entry : menu->actions()) result << (entry->isSeparator() ? "-" : entry->text());
        return result;
    };
    std::unique_ptr<viewkit::ContextMenu<NoteListView::MenuItem>> unpinned(list.menuForRow(0));
    EXPECT_EQ(titles(unpinned.get()), QStringList({"Pin to Top", "-", "Copy Text", "-", "Delete"}));
    std::unique_ptr<viewkit::ContextMenu<NoteListView::MenuItem>> pinned(list.menuForRow(1));
    EXPECT_EQ(titles(pinned.get()), QStringList({"Unpin", "-", "Copy Text", "-", "Delete"}));

    // Separators are actions too and count in the index: 0 is the pin entry, 2 is Copy Text and 4
    // is Delete.
    pinned->handleAction(pinned->actions()[0]);
    pinned->handleAction(pinned->actions()[4]);
    EXPECT_EQ(pinnedIds, std::vector<QString>{"b"});
    EXPECT_EQ(deleted, std::vector<QString>{"b"});
    EXPECT_TRUE(selected.empty());  // the menu's row need not be selected

    // The third note has no body. Text put on the clipboard beforehand shows that copying it
    // really replaces the contents with empty text instead of doing nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    std::unique_ptr<viewkit::ContextMenu<NoteListView::MenuItem>> empty(list.menuForRow(2));
    empty->handleAction(empty->actions()[2]);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
    unpinned->handleAction(unpinned->actions()[2]);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "alpha");
}

TEST_F(ListFixture, RowsShowTheirNotes) {
    // Row 1 is the note with a title, so its body moves to the second line, and its language "Go"
    // arrives as the upper-case badge.
    const auto row = list.delegate().rowParameters(1);
    EXPECT_EQ(row.line1, "Bee");
    EXPECT_EQ(row.line2, "beta");
    EXPECT_EQ(row.language, "GO");
    EXPECT_TRUE(row.pinned);
    // With no widget to ask about focus, the color is the one an unfocused list uses.
    EXPECT_EQ(NoteListDelegate::selectionColor(nullptr), viewkit::Colors::app1());
    // Painting goes through the shared row item without trouble.
    EXPECT_FALSE(list.grab().isNull());
}

// A keystroke refreshes the selected note's row; only a change to what the
// row shows paints it again, and a change the model announced in between is
// never taken for what the row still shows.
TEST_F(ListFixture, TheSelectedRowRepaintsOnlyWhenItsTextChanges) {
    // Paints can be counted only once the window is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QWidget* viewport = list.tableView()->viewport();
    int paints = 0;
    struct PaintCounter : QObject {
        int& count;
        explicit PaintCounter(int& count) : count(count) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++count;
            // Returning false lets the event go on to the viewport, so counting does not stop the
            // painting.
            return false;
        }
    } counter(paints);
    viewport->installEventFilter(&counter);
    // Runs the event loop until a while passes without a paint: a change of
    // the model repaints after the view's own deferred layout.
    const auto settle = [&] {
        // Starting from -1 makes at least one wait run; the loop ends when 20 ms pass and the
        // count has not moved.
        for (int before = -1; before != paints;) {
            before = paints;
            QTest::qWait(20);
        }
    };
    // Settles before setting the count to zero, so paints still due from earlier steps are not put
    // down to this change.
    const auto paintsAfter = [&](const std::function<void()>& change) {
        settle();
        paints = 0;
        change();
        settle();
        return paints;
    };
    list.setSelectedId(QStringLiteral("a"));
    // The list shares this note object, so the body changes without the model being told. Asking
    // for the selected id again is what has the row looked at anew.
    notes[0]->body = QStringLiteral("alpha\nline two\nthree");
    EXPECT_GT(paintsAfter([&] { list.setSelectedId(QStringLiteral("a")); }), 0) << "the second line shows";
    notes[0]->body = QStringLiteral("alpha\nline two\nthree and more");
    EXPECT_EQ(paintsAfter([&] { list.setSelectedId(QStringLiteral("a")); }), 0) << "a third line is not shown";
    notes[0]->body = QStringLiteral("alphabet\nline two\nthree and more");
    EXPECT_GT(paintsAfter([&] { list.setSelectedId(QStringLiteral("a")); }), 0) << "the first line shows";

    // The model shows another note in the row; then that note changes in
    // place to the text last asked for.
    auto changed = notes;
    // The first row now has a note object of its own, and "gamma" is painted before counting
    // starts. Giving it the old body makes its text equal to the one seen at the last selection
    // call. A comparison with that remembered text would find no change and leave "gamma" on
    // screen.
    changed[0] = makeNote("a", "gamma");
    list.setNotes(changed);
    changed[0]->body = notes[0]->body;
    EXPECT_GT(paintsAfter([&] { list.setSelectedId(QStringLiteral("a")); }), 0);
    // Taken off while the counter still exists; the fixture's list outlives it.
    viewport->removeEventFilter(&counter);
}

TEST_F(ListFixture, SelectionFillFollowsFocusAndTheActiveWindow) {
    list.setSelectedId(QStringLiteral("a"));
    list.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    QWidget other;
    QListView* const table = list.tableView();
    // Inside the selection box, left of the row's text; and beside the box,
    // where the list's own background shows.
    const QPoint probe(14, rowCenter(0).y());
    const QPoint beside(4, rowCenter(0).y());
    QImage row;
    // Keeps the whole picture in row, so that the contrast check after it reads both points from
    // the same grab as the color.
    auto fill = [&] {
        row = table->viewport()->grab().toImage();
        return row.pixelColor(probe).name().toStdString();
    };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QColor expected;
    };
    // The order counts: the last case hands activation to another window and does not take it
    // back, so a case that needs the list active must come before it.
    const std::vector<Case> cases = {
        {"focused in the active window", [&] { table->setFocus(Qt::OtherFocusReason); }, viewkit::Colors::app0()},
        {"unfocused in the active window", [&] { table->clearFocus(); }, viewkit::Colors::app1()},
        {"focused in an inactive window",
         [&] {
             table->setFocus(Qt::OtherFocusReason);
             other.show();
             other.activateWindow();
             // Activation arrives through the window system, so the grab has to wait until the
             // other window really has it.
             EXPECT_TRUE(QTest::qWaitForWindowActive(&other));
         },
         viewkit::Colors::app1()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_EQ(fill(), c.expected.name().toStdString());
        EXPECT_GE(testsupport::contrastRatio(row.pixelColor(probe), row.pixelColor(beside)), 1.5)
            << "the selected row stands out from the list";
    }
    // Confirms that the last case was measured with the list's window inactive, though the table
    // had been given focus.
    EXPECT_FALSE(table->isActiveWindow());
}

TEST(NoteListModel, ManyNotesListWithoutRebuildingOnEqualIds) {
    std::vector<NotePtr> notes;
    for (int i = 0; i < 100'000; ++i) notes.push_back(makeNote(QString::number(i), "body"));
    NoteListModel model;
    // setNotes tells whether the rows were rebuilt: true for the new ids here, false when the same
    // ones come again.
    EXPECT_TRUE(model.setNotes(notes));
    EXPECT_EQ(model.rowCount(), 100'000);
    EXPECT_FALSE(model.setNotes(notes));
    EXPECT_EQ(model.rowOf(QStringLiteral("99999")), 99'999);
}

// Rows far down a long list are placed after the first ones; a row asked
// for before then is selected and scrolled to all the same.
TEST(NoteListView, AFarRowOfANewLongListIsSelectedAndShown) {
    std::vector<NotePtr> notes;
    for (int i = 0; i < 30'000; ++i) notes.push_back(makeNote(QString::number(i), "body"));
    NoteListView list({}, std::nullopt, nullptr);
    list.resize(300, 600);
    list.show();
    // No events are run by the test from here to the scroll, so the far row is asked for before
    // any placing left to the event loop can happen.
    list.setNotes(notes);
    list.setSelectedId(QStringLiteral("29999"));
    list.scrollSelectedRowToVisible();
    const QModelIndexList selected = list.tableView()->selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().row(), 29'999);
    // A row that is partly in view is enough.
    EXPECT_TRUE(list.tableView()->viewport()->rect().intersects(list.tableView()->visualRect(selected.front())));
}

}  // namespace
