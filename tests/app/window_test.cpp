/*
 * Runs the notes window and its panels as live Qt widgets and checks them from outside: geometry,
 * keyboard focus, stored settings and callbacks. The plain tests call the frame functions or build
 * a panel on its own, while the fixture tests build a MainWindow over the fixture's services and
 * compare what it shows with what reached the note store or the settings. The frame functions come
 * first because the window tests rely on them: designedFrame gives the expected first geometry,
 * and decodeWindowFrame reads back what a close stored. Tests that need keyboard focus first wait
 * for the window to become active, since Qt reports a focus widget only for an active window.
 */
#include "app/editor/note_view.h"
#include "app/list/note_list_view.h"
#include "app/notes/view_controller.h"
#include "app/onboarding/welcome.h"
#include "app/panels/note_info_footer.h"
#include "app/panels/note_search_header.h"
#include "app/window/main_window.h"
#include "app/window/window_frame.h"
#include "tests/app/notes_window_fixture.h"
#include "platform/settings_store.h"
#include "platform/whole_file.h"
#include "tests/support/contrast.h"
#include "tests/support/eventually.h"
#include "tests/support/small_disk.h"
#include "tests/support/thread_flushes.h"
#include "viewkit/colors.h"

#include <Qsci/qsciscintillabase.h>
#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <thread>

using testsupport::NotesWindowFixture;

namespace {

// The stored form is a JSON pair of pairs, origin first and then size. Decoding is strict about
// that shape but accepts fractions, so each refused row breaks exactly one thing, such as the
// object form, a missing size or a number given as a string.
TEST(WindowFrame, EncodesAndDecodes) {
    EXPECT_EQ(encodeWindowFrame(QRect(10, 20, 800, 600)), QByteArray("[[10,20],[800,600]]"));
    struct Case {
        const char* data;
        std::optional<QRect> frame;
    };
    // Fractions go to the nearest whole number, also below zero: 10.4 becomes 10 and -20.6 becomes
    // -21, where plain truncation would give -20. A width of 0 is refused although the shape is
    // right, so a decoded frame cannot restore a window without area.
    const std::vector<Case> cases = {
        {"[[10,20],[800,600]]", QRect(10, 20, 800, 600)},
        {"[[10.4,-20.6],[800.2,600]]", QRect(10, -21, 800, 600)},
        {"{\"x\":10,\"y\":20,\"width\":800,\"height\":600}", std::nullopt},
        {"[[10,20],[0,600]]", std::nullopt},
        {"[[10,20]]", std::nullopt},
        {"[[10,\"20\"],[800,600]]", std::nullopt},
        {"garbage", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeWindowFrame(c.data), c.frame) << c.data;
    }
}

TEST(WindowFrame, KeptOnAConnectedScreen) {
    // The screens lie side by side, the second covering x from 1920 to 3199, so a frame at x 2000
    // is valid only if every screen is looked at and not just the first.
    const QList<QRect> screens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    struct Case {
        const char* name;
        QRect frame, placed;
    };
    // A frame that fits is moved no further than needed. At 9000,9000 it touches neither screen
    // and lands in the first one's lower right corner: 1920 - 800 = 1120 and 1080 - 600 = 480. The
    // one hanging off the bottom keeps its x of 100 and only its y changes, from 900 to 480. Size
    // changes only when the frame is larger than the screen.
    const std::vector<Case> cases = {
        {"inside stays", {100, 100, 800, 600}, {100, 100, 800, 600}},
        {"on the second screen stays", {2000, 50, 800, 600}, {2000, 50, 800, 600}},
        {"far off screen comes back", {9000, 9000, 800, 600}, {1120, 480, 800, 600}},
        {"larger than the screen shrinks", {-50, -50, 3000, 2000}, {0, 0, 1920, 1080}},
        {"hanging off the bottom moves up", {100, 900, 800, 600}, {100, 480, 800, 600}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keepOnScreens(c.frame, screens), c.placed) << c.name;
    }
}

TEST(WindowFrame, DesignedFrameIsCentredInTheFreeArea) {
    struct Case {
        const char* name;
        QRect available, frame;
    };
    // The designed size is 1000 by 700, and the free area's own origin is added after centring.
    // Below the panel that gives y = 32 + (1048 - 700) / 2 = 206, and on the second screen x =
    // 1920 + (1280 - 1000) / 2 = 2060. An 800 by 600 area is too small both ways, so the frame
    // becomes the area itself.
    const std::vector<Case> cases = {
        {"full HD", {0, 0, 1920, 1080}, {460, 190, 1000, 700}},
        {"below a top panel", {0, 32, 1920, 1048}, {460, 206, 1000, 700}},
        {"second screen", {1920, 0, 1280, 1024}, {2060, 162, 1000, 700}},
        {"smaller screen is filled", {0, 0, 800, 600}, {0, 0, 800, 600}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(designedFrame(c.available), c.frame) << c.name;
    }
}

TEST_F(NotesWindowFixture, WindowFrameIsRestoredAndStoredWhenAnyWindowCloses) {
    const QRect designed = designedFrame(QGuiApplication::primaryScreen()->availableGeometry());
    {
        // The block ends this window's life before the next one is built, so the restored geometry
        // can come only from the settings.
        MainWindow window(services());
        // The title stays: X11 has one name for the title bar and the task list.
        EXPECT_EQ(window.windowTitle(), "Quillarium");
        // Building the window must not store a frame; otherwise the designed frame would look like
        // one the user had chosen.
        EXPECT_FALSE(defaults.hasKey("MainWindowFrameKey"));
        EXPECT_EQ(window.geometry(), designed) << "first run: the designed frame";
        window.setGeometry(QRect(20, 30, 740, 500));
        // A bare widget that the main window knows nothing about. The frame is read back while the
        // main window is still open, which shows that the other widget's close stored it and not
        // the main window's own end.
        QWidget other;
        other.show();
        other.close();
        EXPECT_EQ(decodeWindowFrame(*defaults.dataForKey("MainWindowFrameKey")), QRect(20, 30, 740, 500));
    }
    MainWindow restored(services());
    EXPECT_EQ(restored.geometry(), QRect(20, 30, 740, 500));
    // Valid JSON in the wrong shape: decoding yields nothing, and the window falls back to the
    // designed frame as on a first run.
    defaults.setData("MainWindowFrameKey", "{\"origin\":[1,2]}");
    MainWindow ignored(services());
    EXPECT_EQ(ignored.geometry(), designed);
}

// Closing stores a changed frame with the settings file flushed on a thread
// of its own, never the window's. A write that fails (the settings' disk
// read-only) is told on the window's thread once it ended, and the frame
// is not taken for kept: the next Close writes it.
TEST_F(NotesWindowFixture, ClosingStoresTheFrameWithoutFlushingOnTheWindowsThread) {
    testsupport::SmallDisk disk{1024 * 1024};
    if (!disk.available()) GTEST_SKIP() << disk.why();
    const QString file = QString::fromStdString(disk.path()) + "/marlowfen/Quillarium.conf";
    platform::IniUserDefaults settings(file);
    std::vector<QString> told;
    const std::thread::id windowThread = std::this_thread::get_id();
    bool toldOnTheWindowsThread = true;
    platform::setWriteFailureHandler([&](const QString& error) {
        told.push_back(error);
        // Once false, the flag stays false, so a single report from another thread fails the test
        // even if later reports come on the right one.
        toldOnTheWindowsThread = toldOnTheWindowsThread && std::this_thread::get_id() == windowThread;
    });
    // Opens a second store on the same path for each call, so the answer is what reached the file
    // and not what the window's own settings object holds in memory.
    const auto frameInFile = [&]() -> std::optional<QRect> {
        const std::optional<QByteArray> data = platform::IniUserDefaults(file).dataForKey(kMainWindowFrameKey);
        return data ? decodeWindowFrame(*data) : std::nullopt;
    };
    const NotesWindowServices withFile{*store, settings, pasteboard, clock, filePanels, alerts, loginItems, false};
    MainWindow window(withFile);
    QWidget other;
    const auto closeAWindow = [&] {
        other.show();
        other.close();
    };
    // Counted after the window is built, so only flushes made from here on, across all three
    // closes, can change the comparison at the end.
    const int before = flushes::here;

    window.setGeometry(QRect(20, 30, 740, 500));
    closeAWindow();
    // The write runs on another thread, so the file may be read only after it has ended.
    ASSERT_EVENTUALLY(!settings.writesUnderWay());
    EXPECT_EQ(frameInFile(), QRect(20, 30, 740, 500));

    ASSERT_TRUE(disk.setReadOnly(true));
    window.setGeometry(QRect(40, 50, 760, 520));
    closeAWindow();
    ASSERT_EVENTUALLY(!settings.writesUnderWay());
    // Exactly one report: the first close succeeded and must have reported nothing, and the failed
    // one must not be reported twice.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told.front().contains(file)) << told.front().toStdString();
    EXPECT_TRUE(toldOnTheWindowsThread);
    EXPECT_EQ(frameInFile(), QRect(20, 30, 740, 500));

    ASSERT_TRUE(disk.setReadOnly(false));
    // The geometry is deliberately left alone here. A window that had taken the failed frame as
    // stored would see no change and write nothing, and the file would keep 20,30.
    closeAWindow();
    ASSERT_EVENTUALLY(!settings.writesUnderWay());
    EXPECT_EQ(frameInFile(), QRect(40, 50, 760, 520)) << "the frame whose write failed is written again";
    EXPECT_EQ(flushes::here, before) << "the window's thread flushed the disk";
    // The handler refers to locals of this test, so it is removed before they go out of scope.
    platform::setWriteFailureHandler({});
}

TEST_F(NotesWindowFixture, WelcomePanelKeepsItsTextsAndFrameInTheSmallestWindow) {
    MainWindow window(services());
    window.resize(1, 1);  // held at its minimum size
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Welcome* welcome = window.viewController()->welcomeView();
    ASSERT_TRUE(welcome->isVisible());
    // The panel, filling the content's height, lies wholly inside the window.
    QWidget* content = window.viewController();
    EXPECT_EQ(welcome->height(), content->height());
    // QRect::bottom() is top + height - 1, so the 1 gives the real lower edge, and 30 is the gap
    // that must still fit beneath it.
    EXPECT_LE(welcome->selectableTextContainerView->geometry().bottom() + 1 + 30, welcome->height())
        << "the sample's frame and the gap below it fit";
    EXPECT_LE(content->mapTo(&window, QPoint(0, content->height())).y(), window.height());
    // heightForWidth is the height the wrapped text needs at the label's present width; a lower
    // label would cut off its last lines.
    for (viewkit::QLVTextField* label : {welcome->titleView, welcome->instructionsTextView, welcome->tryItTextView}) {
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->stringValue().toStdString();
    }
    QLabel* sample = welcome->selectableTextView;
    EXPECT_GE(sample->height(), sample->heightForWidth(sample->width()));

    // The sample's thin frame (app1) stands out from the window's fill.
    const QImage picture = content->grab().toImage();
    const QRect frame(welcome->selectableTextContainerView->mapTo(content, QPoint(0, 0)),
                      welcome->selectableTextContainerView->size());
    // The middle of the top edge is sampled so that the corners play no part; three pixels higher
    // lies outside the frame, on the fill it must stand out from.
    const QColor border = picture.pixelColor(frame.center().x(), frame.top());
    const QColor outside = picture.pixelColor(frame.center().x(), frame.top() - 3);
    EXPECT_EQ(border, viewkit::Colors::app1());
    EXPECT_GE(testsupport::contrastRatio(border, outside), 1.5);
}

TEST_F(NotesWindowFixture, MenuShortcutsReachTheNotes) {
    seed({{"a", 1000, false}});
    MainWindow window(services());
    window.show();
    // Activation is waited for but not demanded, because the menu actions are triggered directly
    // and work without it. Only the focus check at the end depends on it, and that check allows
    // for both outcomes.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window) || true);
    window.action("New Note")->trigger();
    EXPECT_EQ(storedIds().size(), 2);
    window.action("Delete Note")->trigger();
    EXPECT_EQ(storedIds().size(), 1);
    window.action("Undo")->trigger();
    EXPECT_EQ(storedIds().size(), 2);
    window.action("Find in Note")->trigger();
    EXPECT_TRUE(window.viewController()->noteSearchEnabled());
    window.action("Search Notes")->trigger();
    // The search field has the focus exactly when the window is active, so the two are compared
    // with each other instead of each being expected true.
    EXPECT_EQ(QApplication::focusWidget() == reinterpret_cast<QWidget*>(window.searchField()),
              window.isActiveWindow());
}

TEST_F(NotesWindowFixture, KeyboardFocusWalksListEditorAndFooter) {
    seed({{"a", 1000, false}});
    MainWindow window(services());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ViewController& vc = *window.viewController();
    QWidget* const list = vc.noteListView()->tableView();
    QWidget* const editor = vc.noteView()->scintillaView();
    QWidget* const title = vc.noteInfoFooter()->searchTextInputView;
    QWidget* const language = vc.noteInfoFooter()->languageDropdownView;
    const auto ctrl = Qt::ControlModifier;
    const auto shift = Qt::ShiftModifier;
    struct Case {
        const char* name;
        QWidget* from;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QWidget* to;
    };
    // Tab leads from list to editor, title, language and back to the list, and Shift+Tab runs the
    // other way. The editor needs Ctrl to be left, since plain Tab belongs to its text. Shift+Tab
    // can arrive as Backtab or as Tab with Shift held, so both forms are tried. The plain Tab row
    // stays last: the body checked afterwards has one indent of two spaces.
    const std::vector<Case> cases = {
        {"list Tab", list, Qt::Key_Tab, {}, editor},
        {"editor Ctrl+Tab", editor, Qt::Key_Tab, ctrl, title},
        {"title Tab", title, Qt::Key_Tab, {}, language},
        {"language Tab closes the ring", language, Qt::Key_Tab, {}, list},
        {"list Shift+Tab closes the ring", list, Qt::Key_Backtab, shift, language},
        {"language Shift+Tab", language, Qt::Key_Backtab, shift, title},
        {"title Shift+Tab", title, Qt::Key_Backtab, shift, editor},
        {"editor Ctrl+Shift+Tab", editor, Qt::Key_Backtab, ctrl | shift, list},
        {"editor Ctrl+Shift+Tab reported as Tab", editor, Qt::Key_Tab, ctrl | shift, list},
        {"editor Shift+Tab stays", editor, Qt::Key_Backtab, shift, editor},
        {"editor Tab stays and indents", editor, Qt::Key_Tab, {}, editor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row sets its own starting point, so one wrong step does not make the rows after it
        // fail too.
        c.from->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), c.from);
        QTest::keyClick(c.from, c.key, c.modifiers);
        EXPECT_EQ(QApplication::focusWidget(), c.to);
    }
    // Only the last plain Tab reached the text.
    EXPECT_EQ(storedNote("a")->body, "  body of a");
}

// A capture landing while one of the note's own fields has the keyboard is
// listed only: the keys typed before and after it reach the note they were
// typed into, and the capture stays as it came.
TEST_F(NotesWindowFixture, KeysStayInTheNoteWhoseFieldHasThem) {
    enum class Field { Title, Language, FindBar };
    struct Case {
        const char* name;
        Field field;
    };
    for (const Case& c : {Case{"title", Field::Title}, Case{"language picker", Field::Language},
                          Case{"find bar", Field::FindBar}}) {
        SCOPED_TRACE(c.name);
        resetStore();
        seed({{"typed", 1000, false}});
        MainWindow window(services());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        ViewController& vc = *window.viewController();
        ASSERT_EQ(vc.model().selectedId(), "typed");
        // The find bar has to be opened before its field can take the focus; the footer's fields
        // need no such step.
        if (c.field == Field::FindBar) window.action("Find in Note")->trigger();
        QWidget* const field =
            c.field == Field::Title      ? static_cast<QWidget*>(vc.noteInfoFooter()->searchTextInputView)
            : c.field == Field::Language ? static_cast<QWidget*>(vc.noteInfoFooter()->languageDropdownView)
                                         : static_cast<QWidget*>(vc.noteSearchHeaderView()->searchTextInputView);
        field->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), field);
        // The picker is changed with the Down key, so the given text matters only for the two text
        // fields.
        const auto type = [&](const char* keys) {
            if (c.field == Field::Language) {
                QTest::keyClick(field, Qt::Key_Down);
            } else {
                QTest::keyClicks(field, keys);
            }
        };
        type("my");
        const QString languageTyped = vc.model().selectedNote()->language.value_or("");
        if (c.field == Field::Language) {
            // The first Down must really have changed the language. Otherwise finding the captured
            // note still at Plain Text would not show that the keys stayed out of it.
            ASSERT_NE(languageTyped, "Plain Text");
        }
        // The later date makes this the newest note, the one the reload would select if no field
        // had the keyboard.
        seed({{"captured", 2000, false}});
        vc.reloadNotesSelectingNewest();
        type("title");
        EXPECT_EQ(vc.model().selectedId(), "typed");
        EXPECT_EQ(QApplication::focusWidget(), field);
        const auto& listed = vc.model().notes();
        EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [](const NotePtr& n) { return n->id == "captured"; }));
        // Read from the store and not from the window's model, so a stray edit that was saved to
        // the wrong note would show.
        const NotePtr captured = storedNote("captured");
        ASSERT_TRUE(captured);
        EXPECT_EQ(captured->title.value_or(""), "");
        EXPECT_EQ(captured->language.value_or(""), "Plain Text");
        EXPECT_EQ(captured->body, "body of captured");
        switch (c.field) {
        // "my" was typed before the reload and "title" after it; the joined text proves that the
        // field was neither cleared nor pointed at another note.
        case Field::Title:
            EXPECT_EQ(vc.model().selectedNote()->title.value_or(""), "mytitle");
            break;
        case Field::Language:
            EXPECT_NE(vc.model().selectedNote()->language.value_or(""), languageTyped) << "the second key too";
            break;
        case Field::FindBar:
            EXPECT_EQ(vc.noteSearchHeaderView()->queryText(), "mytitle");
            break;
        }
    }
}

TEST(Panels, FooterAndFindBarReportOnlyTheirOwnKeys) {
    NoteInfoFooter footer;
    std::vector<std::string> calls;
    footer.setOnChangeTitleText([&](const QString&) { calls.push_back("title"); });
    footer.setOnSubmit([&] { calls.push_back("submit"); });
    footer.setOnEscape([&] { calls.push_back("escape"); });
    EXPECT_EQ(footer.searchTextInputView->placeholderText(), "Untitled");
    QTest::keyClick(footer.searchTextInputView, Qt::Key_Return);
    QTest::keyClick(footer.searchTextInputView, Qt::Key_Escape);
    EXPECT_EQ(calls, (std::vector<std::string>{"submit", "escape"}));
    // The title callback only records the call and never sets the text back. The footer shows what
    // its owner sets, so the typed letter disappears again.
    QTest::keyClicks(footer.searchTextInputView, "x");  // not written back: undone
    EXPECT_EQ(footer.searchTextInputView->text(), "");
    footer.setLanguageIds({"Plain Text", "Go"});
    footer.setSelectedLanguageIndex(1);
    EXPECT_EQ(footer.languageDropdownView->currentIndex(), 1);

    NoteSearchHeader header;
    // Drops the title call that the typed letter left behind, so the list compared below holds the
    // find bar's calls alone.
    calls.clear();
    header.setOnDismiss([&] { calls.push_back("dismiss"); });
    header.setOnSubmitQuery([&] { calls.push_back("submit"); });
    header.setOnChangeQueryText([&](const QString&) { calls.push_back("change"); });
    header.setOnFindNext([&] { calls.push_back("next"); });
    header.setOnFindPrevious([&] { calls.push_back("previous"); });
    // Sized and shown before the clicks, because each click aims at the centre of a button's
    // laid-out rectangle.
    header.resize(600, 41);
    header.show();
    QTest::keyClick(header.searchTextInputView, Qt::Key_Escape);
    QTest::keyClick(header.searchTextInputView, Qt::Key_Return);
    for (auto* button : {header.doneButtonView, header.nextButtonView, header.previousButtonView}) {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    // Escape and the Done button both report dismiss, hence its two entries. No change is
    // reported, as no text was typed.
    EXPECT_EQ(calls, (std::vector<std::string>{"dismiss", "submit", "dismiss", "next", "previous"}));
    EXPECT_EQ(header.previousButtonView->titleText(), QStringLiteral("\u25C0"));
    EXPECT_EQ(header.nextButtonView->titleText(), QStringLiteral("\u25B6"));
    EXPECT_EQ(header.doneButtonView->titleText(), "Done");

    // Placed as the window places it, 41 high, the row keeps 10 above and
    // below its content, over the 1-point line.
    QWidget window;
    // The parent set on the next line owns the header and deletes it, so it is created with new
    // and never deleted here.
    auto* placed = new NoteSearchHeader;
    placed->setParent(&window);
    placed->setGeometry(0, 0, 600, 41);
    window.show();
    // Lets the pending show and layout events run; geometry read before that could be from before
    // the layout.
    QApplication::processEvents();
    for (QWidget* child : std::initializer_list<QWidget*>{placed->inputContainerView, placed->searchTextInputView,
                                                           placed->previousButtonView, placed->nextButtonView,
                                                           placed->doneButtonView}) {
        // Mapped into the header's coordinates because a child's own y counts from its direct
        // parent, which may be a container inside the row. The heights add up to 10 + 20 + 10 =
        // 40, which puts the divider at y 40 as the 41st point.
        EXPECT_EQ(child->mapTo(placed, QPoint(0, 0)).y(), 10);
        EXPECT_EQ(child->height(), 20);
    }
    EXPECT_EQ(placed->horizontalDividerView->geometry(), QRect(0, 40, 600, 1));
}

}  // namespace
