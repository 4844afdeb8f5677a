/*
 * Runs the notes model against a store on disk and compares two views of it: what the model lists
 * and selects, and what a fresh context reads back from the store. A test usually seeds rows
 * through a context of its own, opens the model so that it reads them, acts on it and checks both
 * views. Rows seeded after the model is open appear in its list only once it reloads. Undo and
 * redo go through a deletion history reached from the class, not from one model object.
 */
#include "app/notes/language_names.h"
#include "app/notes/notes_model.h"
#include "tests/app/notes_model_fixture.h"

#include "tests/support/event_ceiling.h"

#include <QtCore/qtestsupport_core.h>
#include <QUndoStack>
#include <functional>

using testsupport::NotesModelFixture;
using Panels = NotesModel::Panels;

// GoogleTest prints both sides of a failed comparison with this; without it the four flags would
// come out as raw bytes.
std::ostream& operator<<(std::ostream& out, const Panels& p) {
    return out << "{list " << p.list << ", editor " << p.editor << ", welcome " << p.welcome << ", firstNote "
               << p.firstNote << "}";
}

namespace {

// Each row sets a stored state, a number of notes and a search, lets one event happen, and then
// checks the stored state and the visible panels. Two notes with the search "zzz" keep the list
// and lose only the editor, while a store with no notes at all brings the welcome panel, so an
// empty result must not be taken for an empty store.
TEST_F(NotesModelFixture, OnboardingStatesAndPanels) {
    enum class Event { none, createNote, selectNote, finishFirstNote, showWelcome };
    struct Case {
        const char* name;
        const char* state;  // nullptr: absent
        int notes;
        // Left empty, no search is made at all.
        const char* query;
        Event event;
        const char* after;
        Panels panels;
    };
    const std::vector<Case> cases = {
        {"absent state shows welcome only", nullptr, 2, "", Event::none, "welcome", {false, false, true, false}},
        {"unknown state counts as welcome", "later", 2, "", Event::none, "welcome", {false, false, true, false}},
        {"first note with no notes shows both panels", "firstNote", 0, "", Event::none, "firstNote", {false, false, true, true}},
        {"first note with notes hides editor", "firstNote", 2, "", Event::none, "firstNote", {true, false, false, true}},
        {"done with notes shows list and editor", "done", 2, "", Event::none, "done", {true, true, false, false}},
        {"done without notes shows welcome", "done", 0, "", Event::none, "done", {false, false, true, false}},
        {"done with an empty search keeps the list", "done", 2, "zzz", Event::none, "done", {true, false, false, false}},
        {"creating at welcome moves to first note", "welcome", 0, "", Event::createNote, "firstNote", {true, false, false, true}},
        {"creating when done selects the note", "done", 1, "", Event::createNote, "done", {true, true, false, false}},
        {"selecting at first note finishes", "firstNote", 2, "", Event::selectNote, "done", {true, true, false, false}},
        {"got it finishes from any state", "firstNote", 2, "", Event::finishFirstNote, "done", {true, true, false, false}},
        {"welcome from the menu", "done", 2, "", Event::showWelcome, "welcome", {false, false, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetStore();
        // Removes the "done" the fixture's constructor stored and whatever the row before left
        // behind. Otherwise the row with no state would find an old one.
        defaults.values.clear();
        if (c.state) defaults.setString("onboardingState", c.state);
        std::vector<std::tuple<QString, double, bool>> seeded;
        // The dates rise with the number, so with two notes n1 (1001) is listed before n0 (1000),
        // and selecting n0 picks a note that is not the first.
        for (int i = 0; i < c.notes; ++i) seeded.emplace_back(QString("n%1").arg(i), 1000.0 + i, false);
        seed(seeded);
        NotesModel& m = openModel();
        if (*c.query) m.search(c.query);
        switch (c.event) {
        case Event::none: break;
        case Event::createNote: m.createNote("new"); break;
        case Event::selectNote: m.select("n0"); break;
        case Event::finishFirstNote: m.finishFirstNote(); break;
        case Event::showWelcome: m.showWelcome(); break;
        }
        // Read from the settings, not from the model, so a change of state counts only once it has
        // been stored.
        EXPECT_EQ(onboardingStateName(readOnboardingState(defaults)), c.after);
        EXPECT_EQ(m.panels(), c.panels);
    }
}

// Pinned notes form the upper group, and an edited note rises to the top of its own group only.
// Editing c moves it above a and b but leaves it below p1 and p2.
TEST_F(NotesModelFixture, EditedNotesMoveToTheTopOfTheirGroup) {
    seed({{"p1", 5000, true}, {"p2", 4000, true}, {"a", 3000, false}, {"b", 2000, false}, {"c", 1000, false}});
    NotesModel& m = openModel();
    ASSERT_EQ(listedIds(), QStringList({"p1", "p2", "a", "b", "c"}));

    m.select("c");
    m.editBody("edited");
    EXPECT_EQ(listedIds(), QStringList({"p1", "p2", "c", "a", "b"}));
    EXPECT_EQ(storedNote("c")->body, "edited");
    EXPECT_EQ(storedNote("c")->modifiedAt, clock.wallMs);

    clock.advance(1);
    m.select("b");
    // The title change has to move b without dating it: b stays at 2000 and still passes a, dated
    // 3000. The place in the open list therefore can't be worked out from the dates alone.
    const double before = *storedNote("b")->modifiedAt;
    m.setTitle("Title");
    EXPECT_EQ(listedIds(), QStringList({"p1", "p2", "b", "c", "a"}));
    EXPECT_EQ(storedNote("b")->title, "Title");
    EXPECT_EQ(storedNote("b")->modifiedAt, before);  // a title keeps the date

    m.select("a");
    // The model takes a language as its position in languageNames(), so the test looks the
    // position up and does not depend on the order of that list.
    m.setLanguage(languageNames().indexOf("Go"));
    EXPECT_EQ(listedIds(), QStringList({"p1", "p2", "b", "c", "a"}));  // a language keeps the place
    EXPECT_EQ(storedNote("a")->language, "Go");

    m.select("p2");
    m.editBody("pinned edit");
    EXPECT_EQ(listedIds(), QStringList({"p2", "p1", "b", "c", "a"}));
    EXPECT_EQ(m.selectedId(), "p2");
}

// With two pinned notes the first unpinned place is index 2. The only unpinned note has to stay
// there when its body or title changes, and a new note has to enter there and not at index 0.
TEST_F(NotesModelFixture, UnpinnedEditStaysBelowPinnedWhenAllOthersArePinned) {
    seed({{"p1", 5000, true}, {"p2", 4000, true}, {"u", 1000, false}});
    NotesModel& m = openModel();
    m.select("u");
    m.editBody("edited");
    EXPECT_EQ(listedIds(), QStringList({"p1", "p2", "u"}));
    m.setTitle("t");
    EXPECT_EQ(listedIds(), QStringList({"p1", "p2", "u"}));
    m.createNote("fresh");
    EXPECT_EQ(listedIds().mid(0, 2), QStringList({"p1", "p2"}));
    EXPECT_EQ(m.notes()[2]->body, "fresh");
}

// Nothing is selected by hand: the model opens with its first note selected, so the edit goes to
// a. The text equals the seeded body, and a date still at 1000 shows that nothing was written.
TEST_F(NotesModelFixture, EqualBodyWritesNothing) {
    seed({{"a", 1000, false}});
    NotesModel& m = openModel();
    clock.advance(60);
    m.editBody("body of a");
    EXPECT_EQ(storedNote("a")->modifiedAt, 1000);
}

TEST_F(NotesModelFixture, PinningReloadsAndSelectsTheFirstNote) {
    seed({{"a", 3000, false}, {"b", 2000, false}, {"c", 1000, false}});
    NotesModel& m = openModel();
    m.select("b");
    // The oldest note becomes the only pinned one and so the first in the list. The selection
    // leaves b for it, since pinning selects whatever comes first after the reload.
    m.togglePin("c");
    EXPECT_EQ(listedIds(), QStringList({"c", "a", "b"}));
    EXPECT_TRUE(storedNote("c")->pinned);
    EXPECT_EQ(m.selectedId(), "c");
    m.togglePin("c");
    EXPECT_FALSE(storedNote("c")->pinned);
    EXPECT_EQ(listedIds().front(), "c");  // unpinned, but newest
}

// A capture arriving while the editor has the keyboard must not move the
// keys to the captured note, however long typing pauses: it is listed only.
// With the user elsewhere it is selected.
TEST_F(NotesModelFixture, ACaptureIsSelectedOnlyWhileTheEditorHasNoKeyboard) {
    seed({{"typed", 2000, false}, {"older", 1000, false}});
    NotesModel& m = openModel();
    bool inEditor = true;
    // The lambda holds the flag by reference, so setting inEditor later changes the model's next
    // answer without installing the callback again.
    m.noteHasKeyboard = [&] { return inEditor; };
    m.select("typed");
    m.editBody("body of typed and more");
    clock.advance(60);  // a long pause
    seed({{"captured", 3000, false}});
    m.reloadSelectingNewest();
    EXPECT_EQ(m.selectedId(), "typed");
    EXPECT_TRUE(listedIds().contains("captured"));
    // The next keys must still reach the note being typed in after the reload, and the captured
    // note must keep its own text.
    m.editBody("body of typed and more keys");
    EXPECT_EQ(storedNote("typed")->body, "body of typed and more keys");
    EXPECT_EQ(storedNote("captured")->body, "body of captured");

    inEditor = false;
    seed({{"second capture", 4000, false}});
    m.reloadSelectingNewest();
    EXPECT_EQ(m.selectedId(), "second capture");
}

TEST_F(NotesModelFixture, SearchSelectsTheFirstMatchAndWelcomeDoesNotRefetch) {
    seed({{"a", 3000, false}, {"b", 2000, false}, {"c", 1000, false}});
    {
        // The bodies and titles are changed through a separate context and saved before the model
        // opens, so its first read already has them.
        auto context = store->newBackgroundContext();
        auto notes = fetchNotes(*context);
        for (auto& n : notes) {
            if (n->id == "b") n->body = QStringLiteral("Crème brûlée");
            if (n->id == "c") n->title = QStringLiteral("creme");
        }
        saveContext(*context);
    }
    NotesModel& m = openModel();
    // Matching ignores case and accents and covers title as well as body: "CREME" finds b by its
    // body "Crème brûlée" and c by its title "creme", while a has neither.
    m.search("CREME");
    EXPECT_EQ(listedIds(), QStringList({"b", "c"}));
    EXPECT_EQ(m.selectedId(), "b");
    // The address of the current context shows whether the notes were fetched again: it has to be
    // the same after the welcome panel has cleared the search and the selection.
    NoteContext* context = &m.currentContext();
    m.showWelcome();
    EXPECT_EQ(&m.currentContext(), context);
    EXPECT_EQ(m.query(), "");
    EXPECT_EQ(m.selectedId(), std::nullopt);
}

TEST_F(NotesModelFixture, CreatingWhileSearchingClearsTheSearchAndSelectsTheNote) {
    seed({{"a", 3000, false}});
    NotesModel& m = openModel();
    // No note matches, so the new note is created while the list is empty. Afterwards both notes
    // must be listed, the new one first.
    m.search("zzz");
    m.createNote("hello");
    EXPECT_EQ(m.query(), "");
    ASSERT_EQ(m.notes().size(), 2u);
    // The model chooses the new note's id, so the test finds the note through the selection.
    EXPECT_EQ(m.selectedId(), m.notes().front()->id);
    EXPECT_EQ(storedNote(*m.selectedId())->body, "hello");
    EXPECT_EQ(storedNote(*m.selectedId())->language, "Plain Text");
}

TEST_F(NotesModelFixture, DeletionAndItsUndo) {
    struct Case {
        const char* name;
        const char* selected;
        const char* deleted;
        QStringList listedAfterDelete;
        std::optional<QString> selectedAfterDelete;
    };
    // Deleting the selected b selects p, the first of the remaining notes, and not a neighbour of
    // b. Deleting c while a is selected leaves a selected.
    const std::vector<Case> cases = {
        {"selected note selects the first remaining", "b", "b", {"p", "a", "c"}, "p"},
        {"unselected note keeps the selection", "a", "c", {"p", "a", "b"}, "a"},
        {"pinned selected note", "p", "p", {"a", "b", "c"}, "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetStore();
        seed({{"p", 4000, true}, {"a", 3000, false}, {"b", 2000, false}, {"c", 1000, false}});
        {
            auto context = store->newBackgroundContext();
            for (auto& n : fetchNotes(*context)) {
                // Every note gets a title and a language other than the seeded ones, so a restore
                // that fell back to an empty title or "Plain Text" would be noticed.
                n->title = "title " + *n->id;
                n->language = "Go";
            }
            saveContext(*context);
        }
        // Read before the deletion, to be compared field by field with the note that undo puts
        // back.
        const NotePtr original = storedNote(c.deleted);
        NotesModel& m = openModel();
        m.select(c.selected);
        m.deleteNote(QString(c.deleted));
        EXPECT_EQ(listedIds(), c.listedAfterDelete);
        EXPECT_EQ(m.selectedId(), c.selectedAfterDelete);
        EXPECT_FALSE(storedNote(c.deleted));
        EXPECT_EQ(NotesModel::deletionHistory().undoText(), "Delete Note");

        NotesModel::deletionHistory().undo();
        EXPECT_EQ(listedIds(), QStringList({"p", "a", "b", "c"}));
        // Undo brings back the selection from before the deletion too, not just the row.
        EXPECT_EQ(m.selectedId(), c.selected);
        const NotePtr restored = storedNote(c.deleted);
        ASSERT_TRUE(restored);
        EXPECT_EQ(restored->title, original->title);
        EXPECT_EQ(restored->body, original->body);
        EXPECT_EQ(restored->language, original->language);
        EXPECT_EQ(restored->createdAt, original->createdAt);
        EXPECT_EQ(restored->modifiedAt, original->modifiedAt);
        EXPECT_EQ(restored->pinned, original->pinned);

        // Redo must end exactly where the first deletion did, in both the list and the selection.
        NotesModel::deletionHistory().redo();
        EXPECT_EQ(listedIds(), c.listedAfterDelete);
        EXPECT_EQ(m.selectedId(), c.selectedAfterDelete);
    }
}

TEST_F(NotesModelFixture, DeletingTheLastNoteLeavesNoSelection) {
    seed({{"a", 1000, false}});
    NotesModel& m = openModel();
    m.deleteNote(m.selectedId());
    EXPECT_TRUE(m.notes().empty());
    EXPECT_EQ(m.selectedId(), std::nullopt);
    EXPECT_TRUE(storedIds().isEmpty());
}

TEST_F(NotesModelFixture, UndoAndRedoLeaveANoteHiddenBySearchAlone) {
    seed({{"a", 2000, false}, {"x", 1000, false}});
    NotesModel& m = openModel();
    m.deleteNote(QStringLiteral("x"));
    NotesModel::deletionHistory().undo();
    m.search("body of a");  // x is now hidden by the search
    NotesModel::deletionHistory().redo();
    EXPECT_EQ(storedIds().count("x"), 1) << "a note the search hides is not deleted unseen";
    // The redo deleted nothing, so this undo has nothing to restore; a count of exactly 1 also
    // rules out a second copy of x.
    NotesModel::deletionHistory().undo();
    EXPECT_EQ(storedIds().count("x"), 1);
    m.search("");
    EXPECT_EQ(listedIds(), QStringList({"a", "x"}));
}

// Notes of one date keep one order, which a restore (a new row in the
// store) does not change, in the list and after a reload.
TEST_F(NotesModelFixture, UndoOfADeletionAmongNotesOfTheSameDateKeepsItsPlace) {
    // Three notes share the date 1000 and are listed c, b, a. If later rows simply came first, the
    // restored b would return ahead of c; it has to come back between c and a.
    seed({{"a", 1000, false}, {"b", 1000, false}, {"c", 1000, false}, {"d", 2000, false}});
    NotesModel& m = openModel();
    const QStringList order{"d", "c", "b", "a"};
    ASSERT_EQ(listedIds(), order);
    m.deleteNote(QStringLiteral("b"));
    NotesModel::deletionHistory().undo();
    EXPECT_EQ(listedIds(), order);
    m.search("");
    EXPECT_EQ(listedIds(), order);
    EXPECT_EQ(storedIds(), order);
}

// The note c is deleted from index 2, then the search shortens the list to a alone. Undo can't
// insert at 2 in a list of one, so c goes to the end, at index 1, and is listed although the
// search does not match it.
TEST_F(NotesModelFixture, RestoreIndexBeyondTheListIsClamped) {
    seed({{"a", 3000, false}, {"b", 2000, false}, {"c", 1000, false}});
    NotesModel& m = openModel();
    m.deleteNote(QStringLiteral("c"));
    m.search("body of a");
    NotesModel::deletionHistory().undo();
    EXPECT_EQ(listedIds(), QStringList({"a", "c"}));
    EXPECT_TRUE(storedNote("c"));
}


// Notes another program stored (an import), listed a part per turn: what the
// user does before the list is whole decides what it shows, as if the list
// had been read at once before it.
TEST_F(NotesModelFixture, AReloadInPartsShowsWhatTheUserDidMeanwhile) {
    struct Case {
        const char* name;
        std::function<void(NotesModel&)> meanwhile;
        QStringList listed;
        const char* selected;
        const char* bodyOfA = "body of a";  // as stored
    };
    const std::vector<Case> cases = {
        {"nothing: the first note is selected", [](NotesModel&) {}, {"c", "b", "a", "z"}, "c"},
        {"a note the user picks stays selected", [](NotesModel& m) { m.select("z"); }, {"c", "b", "a", "z"}, "z"},
        {"a search typed shows its notes", [](NotesModel& m) { m.search("of b"); }, {"b"}, "b"},
        {"an edit moves its note up, with the text typed",
         [](NotesModel& m) {
             m.select("a");
             m.editBody("typed");
         },
         {"a", "c", "b", "z"}, "a", "typed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetStore();
        seed({{"a", 1000, false}, {"z", 500, false}});
        NotesModel& m = openModel();
        // Stored after the model has read its notes, so b and c are unknown to it until the
        // reload.
        seed({{"b", 2000, false}, {"c", 3000, false}});
        m.reloadInParts(true);
        c.meanwhile(m);
        // The reload goes on in the event loop, so the wait has to run that loop; what the user
        // did has already happened by then, before the list was whole.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m.reloadingInParts(); }, testsupport::kEventCeilingMs));
        QCoreApplication::processEvents();  // nothing else is listed after
        EXPECT_EQ(listedIds(), c.listed);
        EXPECT_EQ(m.selectedId(), c.selected);
        EXPECT_EQ(storedNote("a")->body, c.bodyOfA);
    }
}
}  // namespace
