/*
 * Drives a notes window through the shared fixture and checks what it shows, selects and saves.
 * Apart from the language list test, each test seeds notes into the store, opens the window, acts
 * through key presses, menu actions, view callbacks or model calls, then compares the widgets and
 * model with the stored notes. Stored settings and clipboard text come from fixture members that a
 * test can change. A test needing a fresh window drops the controller first and calls open()
 * again, so settings changed in between are in place when the new window is built. Other writers
 * are played by separate background contexts on the same store.
 */
#include "app/editor/note_view.h"
#include "app/editor/scintilla_text.h"
#include "app/list/note_list_view.h"
#include "app/notes/language_names.h"
#include "app/onboarding/first_note.h"
#include "app/onboarding/welcome.h"
#include "app/panels/note_info_footer.h"
#include "app/panels/note_search_header.h"
#include "tests/app/notes_window_fixture.h"
#include "viewkit/controlled_search_field.h"

#include <Qsci/qsciscintillabase.h>
#include <QFocusEvent>
#include <QTest>
#include <QTimer>
#include <sqlite3.h>
#include <functional>
#include "tests/support/event_ceiling.h"

using testsupport::NotesWindowFixture;
using B = QsciScintillaBase;
using Panels = NotesModel::Panels;

// Lets gtest print the panels by name when a comparison fails. It stands outside the unnamed
// namespace because gtest finds it by argument-dependent lookup, which searches the namespace
// around NotesModel.
std::ostream& operator<<(std::ostream& out, const Panels& p) {
    return out << "{list " << p.list << ", editor " << p.editor << ", welcome " << p.welcome << ", firstNote "
               << p.firstNote << "}";
}

namespace {

// Asks isHidden() rather than isVisible(), since a child counts as invisible whenever its window
// is not on screen, while isHidden() tells only what was set on the panel. The values must stay in
// the field order of Panels: list, editor, welcome, firstNote.
Panels shownPanels(ViewController& c) {
    return {!c.noteListView()->isHidden(), !c.noteView()->isHidden(), !c.welcomeView()->isHidden(),
            !c.firstNoteView()->isHidden()};
}

// Index 0, "Plain Text", is also the answer for a name not in the list and for no name at all. The
// order ignores case: "pgSQL" stands between "Perl" and "PHP", where a case-sensitive sort would
// put it last.
TEST(LanguageNames, PlainTextFirstThenCaseInsensitiveOrder) {
    const QStringList expected = {
        "Plain Text", "Batch", "C#", "C++", "Clojure", "CoffeeScript", "CSS", "Dockerfile", "F#", "Go",
        "Handlebars", "HTML", "INI", "Java", "JavaScript", "Less", "Lua", "Markdown", "MySQL", "Objective-C",
        "Perl", "pgSQL", "PHP", "Pug", "Python", "R", "Redis", "Redshift", "Ruby", "Rust", "Scheme", "Scratch",
        "SCSS", "Shell", "Solidity", "SQL", "Swift", "TypeScript", "Visual Basic", "XML", "YAML"};
    EXPECT_EQ(languageNames(), expected);
    EXPECT_EQ(languageIndex(QStringLiteral("Go")), 9);
    EXPECT_EQ(languageIndex(QStringLiteral("Pascal")), 0);
    EXPECT_EQ(languageIndex(std::nullopt), 0);
}

// The window shows the panels its model chooses, and follows a change made
// there.
TEST_F(NotesWindowFixture, ShowsThePanelsTheModelChooses) {
    seed({{"n0", 1000, false}});
    for (const char* state : {"welcome", "firstNote", "done"}) {
        SCOPED_TRACE(state);
        // The previous window goes before the setting changes, so each round opens with its own
        // onboarding state.
        controller.reset();
        defaults.setString("onboardingState", state);
        ViewController& vc = open();
        // Compares the widgets with the model's choice instead of a fixed value, so the test
        // checks the link between the two, not which panels belong to a state.
        EXPECT_EQ(shownPanels(vc), vc.model().panels());
        vc.model().showWelcome();
        EXPECT_EQ(shownPanels(vc), (Panels{false, false, true, false}));
    }
}

// Holding Down through the list reads no setting per note switch (each is a
// read of the settings file); the step the shell changes is read again at
// its refresh.
TEST_F(NotesWindowFixture, NoteSwitchesReadNoSettings) {
    // The times fall as i grows, so the newest-first list runs n0, n1, n2 and so on, and twenty
    // Down keys from n0 end at n20.
    std::vector<std::tuple<QString, double, bool>> notes;
    for (int i = 0; i < 30; ++i) notes.emplace_back(QStringLiteral("n%1").arg(i), 1000.0 - i, false);
    seed(notes);
    ViewController& vc = open();
    QWidget* const list = vc.noteListView()->tableView();
    list->setFocus();
    // Taken after the window has opened, so the settings read while opening do not count.
    const int readsBefore = defaults.reads;
    for (int i = 0; i < 20; ++i) QTest::keyClick(list, Qt::Key_Down);
    // Shows that the keys really switched notes; without it, zero reads could just mean that
    // nothing happened.
    EXPECT_EQ(vc.model().selectedId(), "n20");
    EXPECT_EQ(defaults.reads - readsBefore, 0);

    // Changes the setting behind the open window's back; the welcome panel must appear through
    // refresh() alone.
    defaults.setString("onboardingState", "welcome");
    vc.refresh();
    EXPECT_EQ(shownPanels(vc), (Panels{false, false, true, false}));
}

// A capture lands while a pinned note heads the list: typing on must edit the
// captured note, not the pinned one.
TEST_F(NotesWindowFixture, ReloadAfterACaptureSelectsTheCapturedNoteBelowAPinnedOne) {
    // The pinned note is the oldest of all and still comes first, so the newest note and the top
    // row are different notes here.
    seed({{"pinned", 1000, true}, {"older", 2000, false}});
    ViewController& vc = open();
    // Seeding again adds to the store while the window is open, as a capture would; the window
    // learns of it at the reload.
    seed({{"captured", 3000, false}});
    vc.reloadNotesSelectingNewest();
    EXPECT_EQ(listedIds(), QStringList({"pinned", "captured", "older"}));
    EXPECT_EQ(vc.model().selectedId(), "captured");
    QTest::keyClicks(vc.noteView()->scintillaView(), "x");
    // The caret starts at the front of the newly selected note, so the typed x comes before the
    // seeded body.
    EXPECT_EQ(storedNote("captured")->body, "xbody of captured");
    EXPECT_EQ(storedNote("pinned")->body, "body of pinned");
}

TEST_F(NotesWindowFixture, NewFromClipboardWithoutTextDoesNothing) {
    seed({{"a", 3000, false}});
    ViewController& vc = open();
    // An empty optional stands for a clipboard without text. The action is then performed although
    // validate() refuses it, so perform() must cope with this case on its own.
    pasteboard.text.reset();
    EXPECT_FALSE(vc.validate(ViewController::Action::newFromClipboard));
    vc.perform(ViewController::Action::newFromClipboard);
    EXPECT_EQ(storedIds(), QStringList({"a"}));
    pasteboard.text = QStringLiteral("from clipboard");
    vc.perform(ViewController::Action::newFromClipboard);
    EXPECT_EQ(storedIds().size(), 2);
    EXPECT_EQ(storedNote(*vc.model().selectedId())->body, "from clipboard");
}

// One window goes through the whole table, so a row's state carries over to the next: the find bar
// opened for "find next" is still open for "find previous", and redo needs the undo of the row
// before it. Reordering or removing rows changes what later ones test.
TEST_F(NotesWindowFixture, MenuEnabledStates) {
    using A = ViewController::Action;
    seed({{"a", 3000, false}, {"b", 2000, false}});
    ViewController& vc = open();
    struct Case {
        const char* name;
        std::function<void()> setUp;
        A action;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {"undo with no history", [] {}, A::undo, false},
        {"redo with no history", [] {}, A::redo, false},
        {"find next with find bar closed", [] {}, A::findNext, false},
        {"find next with find bar open", [&] { vc.perform(ViewController::Action::showFindHeader); }, A::findNext, true},
        {"find previous with find bar open", [] {}, A::findPrevious, true},
        {"undo after a deletion", [&] { vc.noteListView()->onDeleteNote(QStringLiteral("b")); }, A::undo, true},
        {"redo after undoing it", [&] { vc.perform(A::undo); }, A::redo, true},
        {"undo after typing", [&] {
             // With the deletion history emptied, only the editor's own history can enable undo
             // after the key press.
             NotesModel::deletionHistory().clear();
             QTest::keyClicks(vc.noteView()->scintillaView(), "x");
         }, A::undo, true},
        {"new from clipboard without text", [&] { pasteboard.text.reset(); }, A::newFromClipboard, false},
        {"new from clipboard with text", [&] { pasteboard.text = "t"; }, A::newFromClipboard, true},
        {"export always", [] {}, A::exportToCSV, true},
        {"import always", [] {}, A::importFromJSON, true},
    };
    for (const auto& c : cases) {
        c.setUp();
        EXPECT_EQ(vc.validate(c.action), c.enabled) << c.name;
    }
}

// Undo serves two histories, the deletions and the editor's. A deletion drops the editor's steps
// and a later edit drops the deletion, so undo goes to whichever happened last.
TEST_F(NotesWindowFixture, AfterTypingUndoGoesToTheEditorAndIsSaved) {
    seed({{"a", 2000, false}, {"b", 1000, false}});
    ViewController& vc = open();
    QTest::keyClicks(vc.noteView()->scintillaView(), "x");  // typed before the deletion
    vc.noteListView()->onDeleteNote(QStringLiteral("b"));
    EXPECT_FALSE(vc.noteView()->canUndo());  // a deletion drops the editor's history
    // Moves to the end so that y lands apart from the earlier x, and the stored body shows which
    // of the two keys was undone.
    vc.noteView()->send(B::SCI_DOCUMENTEND);
    QTest::keyClicks(vc.noteView()->scintillaView(), "y");
    EXPECT_EQ(storedNote("a")->body, "xbody of ay");
    EXPECT_EQ(vc.undoActionName(), "");  // the edit cleared the deletion history
    vc.perform(ViewController::Action::undo);
    // The deleted note staying away shows that undo went to the editor and not to the deletion.
    EXPECT_FALSE(storedNote("b"));
    EXPECT_EQ(storedNote("a")->body, "xbody of a");  // the editor's undo is saved at once
    vc.perform(ViewController::Action::redo);
    EXPECT_EQ(storedNote("a")->body, "xbody of ay");
}

// A NUL inside and a U+FEFF in front are kept through typing, saving and
// reopening.
TEST_F(NotesWindowFixture, BodyWithNulAndLeadingFeffSurvivesTypingSavingAndReopening) {
    const QString feff(QChar(0xFEFF));
    const QString body = feff + QStringLiteral("before") + QChar(u'\0') + QStringLiteral("after");
    seed({{"a", 1000, false}});
    {
        // Seeding gives a note a plain body, so the special one is written through a context of
        // its own before the window opens.
        auto context = store->newBackgroundContext();
        fetchNotes(*context).front()->body = body;
        saveContext(*context);
    }
    ViewController& vc = open();
    EXPECT_EQ(scintillaText(*vc.noteView()->scintillaView()), body);
    // Scintilla counts positions in bytes of UTF-8: three for U+FEFF, six for "before" and one for
    // the NUL make 10.
    vc.noteView()->send(B::SCI_GOTOPOS, 10);  // just after the NUL byte
    QTest::keyClicks(vc.noteView()->scintillaView(), "x");
    vc.noteView()->send(B::SCI_DOCUMENTEND);
    QTest::keyClicks(vc.noteView()->scintillaView(), "!");
    const QString edited = feff + QStringLiteral("before") + QChar(u'\0') + QStringLiteral("xafter!");
    ASSERT_TRUE(storedNote("a"));
    EXPECT_EQ(storedNote("a")->body, edited);

    // Closing the window discards its editor, so the text compared below has to come back through
    // the store.
    controller.reset();
    ViewController& reopened = open();
    EXPECT_EQ(scintillaText(*reopened.noteView()->scintillaView()), edited);
    EXPECT_EQ(reopened.model().notes().front()->body, edited);
}

// A long note goes to the editor a slice at a time: neither a switch to
// another note midway nor a key typed before the rest is in stores a part of
// it, and the key lands where it was aimed.
TEST_F(NotesWindowFixture, OpeningALongNoteNeverStoresAPartOfIt) {
    // The mark in front, 40,000 lines of six characters and "end" make 240,004 characters, long
    // enough for the hand-over to be still under way when the next step runs.
    const QString body = QChar(0xFEFF) + QStringLiteral("line\r\n").repeated(40'000) + QStringLiteral("end");
    seed({{"a", 2000, false}, {"b", 1000, false}});
    {
        auto context = store->newBackgroundContext();
        fetchNotes(*context).front()->body = body;
        saveContext(*context);
    }
    ViewController& vc = open();
    QWidget* editor = vc.noteView()->scintillaView();
    const auto choose = [&](const char* id) { vc.noteListView()->onSelectNote(QString::fromLatin1(id)); };
    // The note a heads the list and is selected from the start, so going to b and back is what
    // begins a new hand-over.
    choose("b");
    choose("a");
    // Guards the premise: had the whole text arrived already, the switch to b would not come
    // midway and the test would prove nothing.
    ASSERT_TRUE(vc.noteView()->handingOver());
    choose("b");
    QTest::keyClicks(editor, "x");
    EXPECT_EQ(storedNote("b")->body, "xbody of b");
    EXPECT_EQ(storedNote("a")->body, body);

    choose("a");
    ASSERT_TRUE(vc.noteView()->handingOver());
    // The end asked for is that of the whole note, not of the slices in the editor so far, so the
    // "!" must land after "end".
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor, "!");
    EXPECT_EQ(storedNote("a")->body, body + QStringLiteral("!"));
    EXPECT_EQ(scintillaText(*vc.noteView()->scintillaView()), body + QStringLiteral("!"));
}

// A restored note far down a long list (beyond the rows placed at once
// after a reload) is selected and scrolled into view.
TEST_F(NotesWindowFixture, UndoOfTheDeletionOfAFarNoteShowsIt) {
    {
        // Each note is a second older than the one before, so the row equals the number in the id
        // and n24000 belongs at row 24,000.
        auto context = store->newBackgroundContext();
        for (int i = 0; i < 25'000; ++i)
            Note::init(*context, QStringLiteral("n%1").arg(i), 1e6 - i, 1e6 - i, QStringLiteral("body"),
                       QStringLiteral("Plain Text"), QString());
        saveContext(*context);
    }
    ViewController& vc = open();
    const QString far = QStringLiteral("n24000");
    vc.noteListView()->onSelectNote(far);
    vc.noteListView()->onDeleteNote(far);
    vc.model().search("");  // a reload: the rows far below are placed later
    vc.perform(ViewController::Action::undo);
    ASSERT_EQ(vc.model().selectedId(), far);
    QListView* table = vc.noteListView()->tableView();
    const QModelIndexList selected = table->selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().row(), 24'000);
    // Any overlap with the viewport will do; the row need not be fully in view or at a given
    // height.
    EXPECT_TRUE(table->viewport()->rect().intersects(table->visualRect(selected.front())));
}

TEST_F(NotesWindowFixture, FindBarSearchesTheEditorAndClosesWithEscape) {
    seed({{"a", 1000, false}});
    {
        auto context = store->newBackgroundContext();
        fetchNotes(*context).front()->body = "one two one";
        saveContext(*context);
    }
    ViewController& vc = open();
    vc.perform(ViewController::Action::showFindHeader);
    EXPECT_FALSE(vc.noteSearchHeaderView()->isHidden());
    // The query is in capitals and the text is not, so a match shows that case is ignored. "one
    // two one" has matches at 0 and 8, and the first is selected while the query is typed.
    vc.noteSearchHeaderView()->parameters().onChangeQueryText("ONE");
    EXPECT_EQ(vc.noteSearchHeaderView()->queryText(), "ONE");
    EXPECT_EQ(vc.noteView()->send(B::SCI_GETSELECTIONSTART), 0);
    vc.perform(ViewController::Action::findNext);
    EXPECT_EQ(vc.noteView()->send(B::SCI_GETSELECTIONSTART), 8);
    // Submitting the query also goes to the next match; from the last one, at 8, it wraps round to
    // 0.
    vc.noteSearchHeaderView()->parameters().onSubmitQuery();
    EXPECT_EQ(vc.noteView()->send(B::SCI_GETSELECTIONSTART), 0);
    // Back to the match at 8, so the caret checked after closing differs from the start of the
    // note.
    vc.perform(ViewController::Action::findNext);
    QTest::keyClick(vc.noteSearchHeaderView()->searchTextInputView, Qt::Key_Escape);
    EXPECT_FALSE(vc.noteSearchEnabled());
    EXPECT_TRUE(vc.noteSearchHeaderView()->isHidden());
    EXPECT_EQ(vc.noteSearchHeaderView()->queryText(), "");
    // The caret stays where the last match put it; typing goes on there.
    EXPECT_EQ(vc.noteView()->send(B::SCI_GETCURRENTPOS), 8);
    // A match still selected would end at 11. With the selection collapsed at 8, the X is inserted
    // before "one" instead of replacing it.
    EXPECT_EQ(vc.noteView()->send(B::SCI_GETSELECTIONEND), 8);
    QTest::keyClicks(vc.noteView()->scintillaView(), "X");
    EXPECT_EQ(storedNote("a")->body, "one two Xone");
}

// The sizes add up to 1000 by 700: a list of 300, a divider of 1 and 699 for the rest; the
// footer's 45 leaves 655, and the find bar's 41 leaves the editor 614. The divider's pixel stays
// when the list is hidden, hence x = 1 and width 999. A hidden find bar keeps its rectangle while
// the editor takes over its space.
TEST_F(NotesWindowFixture, LayoutGeometry) {
    seed({{"a", 1000, false}});
    struct Case {
        const char* name;
        bool listShown;
        bool findBarShown;
        QRect list, editor, findBar, footer;
    };
    const std::vector<Case> cases = {
        {"list and find bar", true, true, {0, 0, 300, 700}, {301, 41, 699, 614}, {301, 0, 699, 41}, {301, 655, 699, 45}},
        {"list only", true, false, {0, 0, 300, 700}, {301, 0, 699, 655}, {301, 0, 699, 41}, {301, 655, 699, 45}},
        {"find bar only", false, true, {0, 0, 0, 700}, {1, 41, 999, 614}, {1, 0, 999, 41}, {1, 655, 999, 45}},
        {"neither", false, false, {0, 0, 0, 700}, {1, 0, 999, 655}, {1, 0, 999, 41}, {1, 655, 999, 45}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller.reset();
        defaults.setBool("noteListVisible", c.listShown);
        ViewController& vc = open();
        if (c.findBarShown) vc.perform(ViewController::Action::showFindHeader);
        EXPECT_EQ(vc.noteListView()->geometry(), c.list);
        EXPECT_EQ(vc.noteView()->geometry(), c.editor);
        EXPECT_EQ(vc.noteSearchHeaderView()->geometry(), c.findBar);
        EXPECT_EQ(vc.noteInfoFooter()->geometry(), c.footer);
        EXPECT_LE(vc.firstNoteView()->width(), vc.noteView()->width());
        EXPECT_EQ(vc.noteSearchHeaderView()->isHidden(), !c.findBarShown);
    }
}

// The setting is checked right after the action, but the width is waited for, since the list may
// take some turns of the event loop to reach it. Showing the list again must bring back the full
// 300.
TEST_F(NotesWindowFixture, ToggleNoteListStoresTheChoice) {
    seed({{"a", 1000, false}});
    ViewController& vc = open();
    vc.perform(ViewController::Action::toggleNoteList);
    EXPECT_FALSE(defaults.boolForKey("noteListVisible"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return vc.noteListView()->width() == 0; }, testsupport::kEventCeilingMs));
    vc.perform(ViewController::Action::toggleNoteList);
    EXPECT_TRUE(defaults.boolForKey("noteListVisible"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return vc.noteListView()->width() == 300; }, testsupport::kEventCeilingMs));
}

// The list shares the controller's notes: every change of their order must
// reach it as a change, with the selected note's row selected. A pinned note
// stays at the top throughout.
TEST_F(NotesWindowFixture, TheListFollowsEveryChangeOfTheListedNotes) {
    seed({{"a", 3000, false}, {"b", 2000, false}, {"c", 1000, false}, {"pinned", 500, true}});
    ViewController& vc = open();
    using A = ViewController::Action;
    // The steps share one window and run in this order; the undo, for one, needs the deletion just
    // before it.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"typing moves the note up", [&] { vc.model().select("c"); vc.model().editBody("typed"); }},
        {"a title moves the note up", [&] { vc.model().select("b"); vc.model().setTitle("title"); }},
        {"a new note comes first after the pinned one",
         [&] {
             vc.model().createNote("new");
             EXPECT_EQ(listedIds().mid(0, 2), QStringList({"pinned", vc.model().selectedId().value_or("?")}));
         }},
        {"a deletion", [&] { vc.model().deleteNote(QStringLiteral("a")); }},
        {"its undo", [&] { vc.perform(A::undo); }},
        {"a search", [&] { vc.model().search("body of"); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        QStringList shown;
        // A missing id becomes "?", so it shows up as a difference in the comparison.
        for (const NotePtr& note : vc.noteListView()->notes()) shown << note->id.value_or("?");
        EXPECT_EQ(shown, listedIds());
        const QModelIndexList selected = vc.noteListView()->tableView()->selectionModel()->selectedIndexes();
        ASSERT_EQ(selected.size(), 1);
        // The view's selected row is used as an index into the model's notes, so this fails when
        // the two orders differ, even if each has the right note selected by its own count.
        EXPECT_EQ(vc.model().notes().at(static_cast<size_t>(selected.front().row()))->id, vc.model().selectedId());
    }
}

// Counts the rows of note_search_pending over a connection of its own, so it sees only what the
// store has committed to the file.
int pendingSearchCopies(const std::string& path) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM note_search_pending", -1, &count, nullptr);
    sqlite3_step(count);
    const int rows = sqlite3_column_int(count, 0);
    // The statement has to go first: sqlite3_close() refuses to close a connection that still has
    // one open.
    sqlite3_finalize(count);
    sqlite3_close(db);
    return rows;
}

// Going to the search field after an edit does the store's catching up
// there, not in the first search keystroke.
TEST_F(NotesWindowFixture, FocusOnTheSearchFieldReadsAheadForTheSearch) {
    seed({{"a", 2000, false}, {"b", 1000, false}});
    ViewController& vc = open();
    viewkit::SearchField field;
    vc.setSearchField(&field);
    vc.model().select("b");
    vc.model().editBody("edited b");
    const auto pending = [&] { return pendingSearchCopies(store->path()); };
    // Only the edit of b waits; nothing is left over from seeding, so the zero below can be put
    // down to the focus event.
    ASSERT_EQ(pending(), 1);
    // Sending the event directly needs no active window. The handler runs inside sendEvent(), so a
    // backlog this small must be gone when that call returns, without a turn of the event loop.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(&field, &focusIn);
    EXPECT_EQ(pending(), 0);
    vc.model().search("edited");
    EXPECT_EQ(listedIds(), QStringList{"b"});
    // The field is local to the test and ends before the controller does, so the window must let
    // go of it first.
    vc.setSearchField(nullptr);
}

// Reading ahead after another program changed every note is done a part
// per turn of the event loop, the window answering between the parts, and
// the search that follows finds every change.
TEST_F(NotesWindowFixture, ReadingAheadForASearchLetsTheWindowAnswerBetweenItsParts) {
    std::vector<std::tuple<QString, double, bool>> notes;
    for (int i = 0; i < 300; ++i) notes.emplace_back(QStringLiteral("n%1").arg(i), 1000 + i, false);
    seed(notes);
    ViewController& vc = open();
    // A slice of the order 16 times as long: 64 rows a part.
    vc.model().setRowsPerPart(4);
    {
        // Changes every note without going through the window's model, which leaves all 300 to be
        // read ahead.
        auto elsewhere = store->newBackgroundContext();
        for (const NotePtr& note : fetchNotes(*elsewhere)) note->body = "changed elsewhere " + *note->id;
        saveContext(*elsewhere);
    }
    viewkit::SearchField field;
    vc.setSearchField(&field);
    int turnsBetween = 0;
    QTimer turns;
    turns.setInterval(0);
    // The flag adds 1 or 0, so only turns of the event loop taken while the preparation is
    // unfinished are counted. A timer with interval 0 fires whenever the loop comes round.
    QObject::connect(&turns, &QTimer::timeout, [&] { turnsBetween += vc.model().preparingNextSearch(); });
    turns.start();
    QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(&field, &focusIn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vc.model().preparingNextSearch(); }, 30000));
    turns.stop();
    // 300 rows at 64 a part make five parts with four gaps between them; asking for three leaves
    // some slack.
    EXPECT_GE(turnsBetween, 3);
    vc.model().search("elsewhere");
    EXPECT_EQ(vc.model().notes().size(), 300u);
    // The times rise with i, so n299 is the newest and comes first among the results.
    EXPECT_EQ(vc.model().notes().front()->body, QStringLiteral("changed elsewhere n299"));
    vc.setSearchField(nullptr);
}

// An edit another program left for search is caught up while the window
// sits idle after it appears.
TEST_F(NotesWindowFixture, WhatOthersLeftForSearchIsCaughtUpOnceTheWindowIsIdle) {
    seed({{"a", 2000, false}});
    {
        auto elsewhere = store->newBackgroundContext();
        NotePtr note = fetchNotes(*elsewhere).front();
        note->body = QStringLiteral("edited elsewhere");
        saveContext(*elsewhere);
    }
    // Makes sure something is waiting before the window opens, as the wait below would otherwise
    // succeed at once.
    ASSERT_EQ(pendingSearchCopies(store->path()), 1);
    open();
    // Nothing is typed, focused or searched here; the wait only runs the event loop, so the
    // catching up has to start by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pendingSearchCopies(store->path()) == 0; }, 30000))
        << pendingSearchCopies(store->path()) << " left";
}

}  // namespace
