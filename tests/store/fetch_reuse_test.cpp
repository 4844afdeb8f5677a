// A fetch reuses what the previous fetch of the same container read while
// the file has not changed. Whatever changed it in between, the result must
// be what a container that never read the file gets.
#include "store/note_store.h"
#include "store_fixture.h"
#include "tests/support/run_sql.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <tuple>

namespace {

// Everything a fetched note shows, one line per note.
QStringList describe(const std::vector<NotePtr>& notes) {
    QStringList lines;
    for (const NotePtr& note : notes) {
        lines.append(QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                         .arg(note->id.value_or(QStringLiteral("<none>")),
                              note->title.value_or(QStringLiteral("<none>")),
                              note->body.value_or(QStringLiteral("<none>")),
                              note->language.value_or(QStringLiteral("<none>")))
                         .arg(note->createdAt ? QString::number(*note->createdAt, 'f', 3) : QStringLiteral("<none>"))
                         .arg(note->modifiedAt ? QString::number(*note->modifiedAt, 'f', 3) : QStringLiteral("<none>"))
                         .arg(note->pinned));
    }
    return lines;
}

NotePtr noteWithId(const std::vector<NotePtr>& notes, const QString& id) {
    for (const NotePtr& note : notes)
        if (note->id == id) return note;
    return nullptr;
}

struct ChangeCase {
    const char* name;
    // Warms the container with this search first (empty: every note).
    const char* firstSearch;
    // Changes the store through `context`: the reading container's own
    // (mine) or another one's.
    bool throughOtherContainer;
    std::function<void(NoteContext& context, const std::vector<NotePtr>& notes)> change;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

// Runs the parts of a preparation (one note's texts each) until one says it
// is done; false when one fails.
bool prepareInParts(NoteContext& context, size_t rows, StoreError* error) {
    for (int part = 0; part < 100; ++part) {
        const std::optional<bool> done = context.prepareFetchPart(rows, error);
        if (!done) return false;
        if (*done) return true;
    }
    ADD_FAILURE() << "the parts never ended";
    return false;
}

// Each change, then a fetch straight away or after the reading done ahead
// of it while the user pauses.
class FetchAfterAChange : public StoreFixture,
                          public ::testing::WithParamInterface<std::tuple<ChangeCase, bool>> {
protected:
    const ChangeCase& change() const { return std::get<0>(GetParam()); }
    bool preparedAhead() const { return std::get<1>(GetParam()); }
};

TEST_P(FetchAfterAChange, EqualsAFetchOfAContainerThatNeverReadTheFile) {
    auto store = openStore();
    {
        auto writer = store->newBackgroundContext();
        addNote(*writer, "apple", 1, "red fruit", QStringLiteral("Apple"));
        addNote(*writer, "berry", 2, "small fruit", std::nullopt);
        addNote(*writer, "carrot", 3, "orange root", QString(), true);
        addNote(*writer, "date", 4, "sweet fruit", QStringLiteral("Date"));
        saveContext(*writer);
    }
    fetchNotes(*store->newBackgroundContext(), QString::fromUtf8(change().firstSearch));
    fetchNotes(*store->newBackgroundContext(), QString::fromUtf8(change().firstSearch));
    // A context that lives on, as the window's does, holding the notes of
    // before the change.
    auto kept = store->newBackgroundContext();
    fetchNotes(*kept, QString::fromUtf8(change().firstSearch));

    auto other = openStore();
    NoteStoreContainer& changer = change().throughOtherContainer ? *other : *store;
    auto context = changer.newBackgroundContext();
    change().change(*context, fetchNotes(*context));
    saveContext(*context);
    if (preparedAhead()) {
        StoreError error;
        EXPECT_TRUE(store->newBackgroundContext()->prepareFetch(&error)) << error.description;
    }

    for (const QString& search : {QString(), QStringLiteral("fruit"), QStringLiteral("root")}) {
        auto cold = openStore();
        const QStringList expected = describe(fetchNotes(*cold->newBackgroundContext(), search));
        EXPECT_EQ(describe(fetchNotes(*store->newBackgroundContext(), search)), expected) << search.toStdString();
        // And again, now that this fetch has read the changed file.
        EXPECT_EQ(describe(fetchNotes(*store->newBackgroundContext(), search)), expected) << search.toStdString();
        EXPECT_EQ(describe(fetchNotes(*kept, search)), expected) << "kept context, " << search.toStdString();
    }
}

const auto pin = [](NoteContext&, const std::vector<NotePtr>& notes) {
    noteWithId(notes, "apple")->pinned = true;
};
const auto touch = [](NoteContext&, const std::vector<NotePtr>& notes) {
    noteWithId(notes, "berry")->modifiedAt = 10;
};
const auto retitle = [](NoteContext&, const std::vector<NotePtr>& notes) {
    noteWithId(notes, "date")->title = QStringLiteral("Dried date");
};
const auto rewrite = [](NoteContext&, const std::vector<NotePtr>& notes) {
    noteWithId(notes, "carrot")->body = QStringLiteral("orange fruit after all");
};
const auto remove = [](NoteContext& context, const std::vector<NotePtr>& notes) {
    context.deleteNote(noteWithId(notes, "apple"));
};
const auto insert = [](NoteContext& context, const std::vector<NotePtr>&) {
    Note::init(context, "elder", 2.5, 2.5, "elder fruit", "Plain Text", "");
};

INSTANTIATE_TEST_SUITE_P(
    Table, FetchAfterAChange,
    ::testing::Combine(::testing::Values(ChangeCase{"OwnPinAfterAFetchOfAll", "", false, pin},
                      ChangeCase{"OthersPinAfterAFetchOfAll", "", true, pin},
                      ChangeCase{"OthersPinAfterASearch", "fruit", true, pin},
                      ChangeCase{"OwnNewDateAfterASearch", "root", false, touch},
                      ChangeCase{"OthersNewDateAfterAFetchOfAll", "", true, touch},
                      ChangeCase{"OthersTitleAfterASearch", "fruit", true, retitle},
                      ChangeCase{"OwnBodyAfterAFetchOfAll", "", false, rewrite},
                      ChangeCase{"OthersBodyAfterASearch", "root", true, rewrite},
                      ChangeCase{"OthersDeletionAfterAFetchOfAll", "", true, remove},
                      ChangeCase{"OwnDeletionAfterASearch", "fruit", false, remove},
                      ChangeCase{"OthersNewNoteAfterASearch", "root", true, insert},
                      ChangeCase{"OwnNewNoteAfterAFetchOfAll", "", false, insert}),
                       ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<ChangeCase, bool>>& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "PreparedAhead" : "");
    });

// Another program changes the file between two parts of a preparation: the
// parts go on from the order as it is now, never from rows it no longer
// holds (a row the list's order names and the file lacks reads as damage).
TEST_F(StoreFixture, APreparationInPartsGoesOnFromTheFileAsItIsNow) {
    auto store = openStore();
    {
        auto writer = store->newBackgroundContext();
        addNote(*writer, "apple", 1, "red fruit");
        addNote(*writer, "berry", 2, "small fruit");
        addNote(*writer, "carrot", 3, "orange root");
        saveContext(*writer);
    }
    // A container that has read nothing yet: every text is still to read.
    auto reading = openStore();
    auto preparing = reading->newBackgroundContext();
    StoreError error;
    ASSERT_EQ(preparing->prepareFetchPart(1, &error), std::optional(false)) << "the order";
    ASSERT_EQ(preparing->prepareFetchPart(1, &error), std::optional(false)) << "carrot's texts";
    {
        auto other = openStore();
        auto context = other->newBackgroundContext();
        const std::vector<NotePtr> notes = fetchNotes(*context);
        context->deleteNote(noteWithId(notes, "apple"));
        noteWithId(notes, "berry")->body = QStringLiteral("small red fruit");
        saveContext(*context);
    }
    EXPECT_TRUE(prepareInParts(*preparing, 1, &error)) << error.description;
    const QStringList expected = describe(fetchNotes(*openStore()->newBackgroundContext()));
    ASSERT_EQ(expected.size(), 2);
    EXPECT_EQ(describe(fetchNotes(*reading->newBackgroundContext())), expected);
}

// A store of many pins and dates, shaped further by SQL another program
// runs: runs of notes modified at the same time, notes without dates.
struct StoreShape {
    const char* name;
    const char* sql;  // nothing: as seeded
};

void PrintTo(const StoreShape& shape, std::ostream* os) { *os << shape.name; }

// Notes imported while the window lists the store: the order is read a
// slice per part and the new notes made a part at a time, in the context
// the window lists from or (the order alone, as after a repair) ahead of a
// search. Whatever the shape, and whatever another program changes between
// parts, the fetch after them is what a container that never read the
// file fetches.
class FetchAfterPreparingInParts : public StoreFixture,
                                   public ::testing::WithParamInterface<std::tuple<StoreShape, bool>> {
protected:
    const StoreShape& shape() const { return std::get<0>(GetParam()); }
    bool orderAlone() const { return std::get<1>(GetParam()); }
};

TEST_P(FetchAfterPreparingInParts, EqualsAFetchOfAContainerThatNeverReadTheFile) {
    {
        auto writer = openStore();
        auto context = writer->newBackgroundContext();
        for (int i = 0; i < 60; ++i) {
            // Runs of seven notes modified at the same time cross the slices.
            NotePtr note = addNote(*context, QStringLiteral("n%1").arg(i), i / 7, QStringLiteral("body %1").arg(i),
                                   QStringLiteral("title %1").arg(i), i % 9 == 0);
            note->createdAt = i % 17 == 0 ? std::nullopt : std::optional<double>(100 - i);
            if (i % 13 == 0) note->modifiedAt.reset();
        }
        saveContext(*context);
    }
    if (shape().sql) testsupport::runSql(path(), shape().sql);
    auto store = openStore();
    auto listed = store->newBackgroundContext();
    fetchNotes(*listed);
    {
        auto batch = store->newBackgroundContext();
        for (int i = 0; i < 30; ++i) addNote(*batch, QStringLiteral("i%1").arg(i), 3, QStringLiteral("imported"));
        saveContext(*batch);
    }
    const QString search = orderAlone() ? QStringLiteral("1") : QString();
    StoreError error;
    int parts = 0;
    for (bool done = false; !done && parts < 1000; ++parts) {
        const std::optional<bool> part =
            orderAlone() ? listed->prepareOrderPart(4, &error) : listed->prepareFetchPart(1, &error);
        ASSERT_TRUE(part) << error.description;
        done = *part;
        if (parts == 1) {
            // Another program, between two slices of the order.
            auto other = openStore();
            auto context = other->newBackgroundContext();
            const std::vector<NotePtr> notes = fetchNotes(*context);
            context->deleteNote(noteWithId(notes, "n10"));
            noteWithId(notes, "n20")->body = QStringLiteral("changed 1");
            noteWithId(notes, "i7")->modifiedAt = 4;
            addNote(*context, "late", 2, "added 1");
            saveContext(*context);
        }
    }
    EXPECT_GT(parts, 3) << "read in parts";
    const QStringList expected = describe(fetchNotes(*openStore()->newBackgroundContext(), search));
    EXPECT_EQ(describe(fetchNotes(*listed, search)), expected);
    EXPECT_EQ(describe(fetchNotes(*listed)), describe(fetchNotes(*openStore()->newBackgroundContext())));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FetchAfterPreparingInParts,
    ::testing::Combine(
        ::testing::Values(StoreShape{"PinsDatesAndRunsAsSeeded", nullptr},
                          StoreShape{"ARunLongerThanASlice", "UPDATE note SET modified_at = 5 WHERE row % 2 = 0"},
                          StoreShape{"APinOfTwo", "UPDATE note SET pinned = 2 WHERE id IN ('n3', 'n30')"},
                          StoreShape{"ADateThatIsNotANumber", "UPDATE note SET modified_at = 'soon' WHERE id = 'n5'"},
                          StoreShape{"APinThatIsNotANumber", "UPDATE note SET pinned = 'yes' WHERE id = 'n4'"}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<StoreShape, bool>>& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "OrderAlone" : "");
    });

// A note the window holds with a change of its own, which another program
// changed too: making the imported notes in parts leaves it as it is, and
// the fetch after them lists it with the change.
TEST_F(StoreFixture, NotesMadeInPartsLeaveANoteHeldWithAChangeAsItIs) {
    auto store = openStore();
    {
        auto writer = store->newBackgroundContext();
        addNote(*writer, "mine", 1, "old body");
        addNote(*writer, "other", 2, "other body");
        saveContext(*writer);
    }
    auto listed = store->newBackgroundContext();
    const NotePtr mine = noteWithId(fetchNotes(*listed), "mine");
    mine->body = QStringLiteral("typed here");
    {
        auto other = openStore();
        auto context = other->newBackgroundContext();
        noteWithId(fetchNotes(*context), "mine")->title = QStringLiteral("Their title");
        addNote(*context, "imported", 3, "imported body");
        saveContext(*context);
    }
    StoreError error;
    ASSERT_TRUE(prepareInParts(*listed, 1, &error)) << error.description;
    const std::vector<NotePtr> notes = fetchNotes(*listed);
    ASSERT_EQ(ids(notes), (QStringList{"imported", "other", "mine"}));
    EXPECT_EQ(notes[2], mine);
    EXPECT_EQ(notes[2]->body, QStringLiteral("typed here"));
    EXPECT_TRUE(listed->hasChanges());
}

// A context fetching again hands out the objects it holds: the rows nobody
// changed as they were, a row another process changed with its new fields,
// which a later edit here then builds on.
TEST_F(StoreFixture, ARefetchKeepsTheObjectsAndReadsWhatAnotherProcessChanged) {
    auto store = openStore();
    {
        auto writer = store->newBackgroundContext();
        addNote(*writer, "plain", 1, "unchanged");
        addNote(*writer, "theirs", 2, "old body", QStringLiteral("Old title"));
        saveContext(*writer);
    }
    auto mine = store->newBackgroundContext();
    const std::vector<NotePtr> first = fetchNotes(*mine);
    ASSERT_EQ(ids(first), (QStringList{"theirs", "plain"}));
    EXPECT_EQ(first[0]->body, QStringLiteral("old body"));
    {
        auto other = openStore();
        auto context = other->newBackgroundContext();
        NotePtr note = noteWithId(fetchNotes(*context), "theirs");
        note->title = QStringLiteral("Their title");
        note->body = QStringLiteral("their body");
        saveContext(*context);
    }
    const std::vector<NotePtr> second = fetchNotes(*mine);
    ASSERT_EQ(ids(second), (QStringList{"theirs", "plain"}));
    EXPECT_EQ(second[0], first[0]);
    EXPECT_EQ(second[1], first[1]);
    EXPECT_EQ(second[0]->title, QStringLiteral("Their title"));
    EXPECT_EQ(second[0]->body, QStringLiteral("their body"));
    EXPECT_FALSE(mine->hasChanges());

    second[0]->body = QStringLiteral("their body, then mine");
    saveContext(*mine);
    const std::vector<NotePtr> cold = fetchNotes(*openStore()->newBackgroundContext());
    EXPECT_EQ(describe(cold), describe(second));
    EXPECT_EQ(noteWithId(cold, "theirs")->title, QStringLiteral("Their title"));
    EXPECT_EQ(noteWithId(cold, "theirs")->body, QStringLiteral("their body, then mine"));
}

// Notes a search left out still come with every field when the next fetch
// takes the order it read.
TEST_F(StoreFixture, AFetchOfAllAfterASearchKeepsTheFieldsOfTheNotesLeftOut) {
    auto store = openStore();
    {
        auto writer = store->newBackgroundContext();
        addNote(*writer, "pinned", 5, "kept", QStringLiteral("P"), true);
        NotePtr dateless = addNote(*writer, "dateless", 1, "left out", QStringLiteral("D"));
        dateless->createdAt.reset();
        dateless->modifiedAt.reset();
        addNote(*writer, "match", 3, "needle", std::nullopt);
        saveContext(*writer);
    }
    ASSERT_EQ(ids(fetchNotes(*store->newBackgroundContext(), "needle")), QStringList{"match"});
    const auto all = fetchNotes(*store->newBackgroundContext());
    ASSERT_EQ(ids(all), (QStringList{"pinned", "match", "dateless"}));
    EXPECT_TRUE(all[0]->pinned);
    EXPECT_EQ(all[0]->modifiedAt, 5);
    EXPECT_FALSE(all[2]->createdAt.has_value());
    EXPECT_FALSE(all[2]->modifiedAt.has_value());
    EXPECT_EQ(all[2]->title, QStringLiteral("D"));
}

}  // namespace

// What happens between two parts of a fetch of every note done a part at a
// time, as the window lists a store that has just grown by many notes.
struct BetweenParts {
    const char* name;
    // Leaves a change here that no other container sees.
    bool unsavedHere;
    std::function<void(StoreFixture& fixture, NoteContext& listed, const std::vector<NotePtr>& shown)> change;
};

void PrintTo(const BetweenParts& c, std::ostream* os) { *os << c.name; }

// The store's file and its log, for a store made anew.
void removeStoreFiles(const std::string& at) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(at + suffix);
}

// Notes n0, n1, ... seven to a date, every `pinnedEvery`th pinned.
void addNumbered(NoteContext& context, int count, int pinnedEvery) {
    for (int i = 0; i < count; ++i)
        Note::init(context, QStringLiteral("n%1").arg(i), i / 7, i / 7, QStringLiteral("body %1").arg(i),
                   QStringLiteral("Plain Text"), QStringLiteral("title %1").arg(i))
            ->pinned = i % pinnedEvery == 0;
}

class FetchInParts : public StoreFixture, public ::testing::WithParamInterface<BetweenParts> {
public:
    using StoreFixture::openStore;
};

// Whichever part it comes after (of the order's walk, of a search's pass
// over the folded copies or of the listing), the notes handed over are
// what a whole fetch of the same context and search lists then, the same
// objects, and what a container that never read the file fetches when
// nothing here is unsaved.
TEST_P(FetchInParts, EqualsAWholeFetchAtTheEnd) {
    for (const QString& search : {QString(), QStringLiteral("body 1"), QStringLiteral("BODY")})
    for (int at : {0, 5, 20, 30, 40, 1000}) {
        SCOPED_TRACE(at);
        SCOPED_TRACE(search.toStdString());
        removeStoreFiles(path());
        {
            auto writer = openStore();
            auto context = writer->newBackgroundContext();
            addNumbered(*context, 60, 9);
            saveContext(*context);
        }
        auto store = openStore();
        auto listed = store->newBackgroundContext();
        const std::vector<NotePtr> shown = fetchNotes(*listed);
        {
            auto batch = store->newBackgroundContext();
            for (int i = 0; i < 30; ++i) addNote(*batch, QStringLiteral("i%1").arg(i), 3, QStringLiteral("imported"));
            saveContext(*batch);
        }
        StoreError error;
        std::optional<bool> done = false;
        int parts = 0;
        for (; done == false && parts < 1000; ++parts) {
            if (parts == at) GetParam().change(*this, *listed, shown);
            done = listed->fetchPart(4, search, &error);
        }
        ASSERT_EQ(done, true) << error.description;
        EXPECT_GT(parts, 20) << "listed in parts";
        const std::vector<NotePtr> inParts = listed->takeListed();
        const std::vector<NotePtr> whole = fetchNotes(*listed, search);
        EXPECT_EQ(describe(inParts), describe(whole));
        EXPECT_EQ(inParts, whole) << "the same objects";
        if (!GetParam().unsavedHere) {
            EXPECT_EQ(describe(inParts), describe(fetchNotes(*openStore()->newBackgroundContext(), search)));
        }
    }
}

// Typing here saves a note at every turn: the listing goes on where it
// was, through the order's walk and a search's pass too, and ends in about
// as many parts as with nothing typed. The notes typed into are listed
// where they stand now: one moved up past the listed rows, one down past
// them, one that leaves the search and comes back.
TEST_F(StoreFixture, EditsSavedHereBetweenEveryPartDoNotBeginTheListingAgain) {
    for (const QString& search : {QString(), QStringLiteral("body")}) {
        SCOPED_TRACE(search.toStdString());
        removeStoreFiles(path());
        auto store = openStore();
        auto listed = store->newBackgroundContext();
        addNumbered(*listed, 90, 20);
        saveContext(*listed);
        const std::vector<NotePtr> shown = fetchNotes(*listed);
        const auto partsToList = [&](const std::function<void(int part)>& between) {
            // The order is read anew, as after a merge.
            auto other = openStore()->newBackgroundContext();
            static int made = 0;
            addNote(*other, QStringLiteral("theirs %1").arg(++made), 0.5);
            saveContext(*other);
            StoreError error;
            std::optional<bool> done = false;
            int parts = 0;
            for (; done == false && parts < 1000; ++parts) {
                between(parts);
                done = listed->fetchPart(4, search, &error);
            }
            EXPECT_EQ(done, true) << error.description;
            return parts;
        };
        const int untouched = partsToList([](int) {});
        listed->takeListed();
        const NotePtr up = noteWithId(shown, "n3"), down = noteWithId(shown, "n80"), out = noteWithId(shown, "n41");
        const int typedThrough = partsToList([&](int part) {
            up->body = QStringLiteral("body %1 typed").arg(part);
            up->modifiedAt = 100 + part;
            if (part == untouched / 2) down->modifiedAt = 2.5;  // among the older ones
            out->body = part % 2 ? QStringLiteral("left out") : QStringLiteral("body again");
            out->modifiedAt = 1000 + part;
            StoreError error;
            ASSERT_TRUE(listed->save(&error)) << error.description;
        });
        EXPECT_LE(typedThrough, untouched + 2) << "begun again";
        const std::vector<NotePtr> inParts = listed->takeListed();
        EXPECT_EQ(describe(inParts), describe(fetchNotes(*openStore()->newBackgroundContext(), search)));
        EXPECT_EQ(inParts, fetchNotes(*listed, search)) << "the same objects";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FetchInParts,
    ::testing::Values(
        BetweenParts{"Nothing", false, [](StoreFixture&, NoteContext&, const std::vector<NotePtr>&) {}},
        BetweenParts{"AnotherProgramDeletesEditsAndAdds", false,
                     [](StoreFixture& fixture, NoteContext&, const std::vector<NotePtr>&) {
                         auto other = static_cast<FetchInParts&>(fixture).openStore();
                         auto context = other->newBackgroundContext();
                         const std::vector<NotePtr> notes = fetchNotes(*context);
                         context->deleteNote(noteWithId(notes, "n10"));
                         noteWithId(notes, "n20")->body = QStringLiteral("changed by them");
                         noteWithId(notes, "i7")->modifiedAt = 40;
                         Note::init(*context, "late", 2, 2, "added by them", "Plain Text", QString());
                         saveContext(*context);
                     }},
        BetweenParts{"AnotherProgramsChangeReadAheadHere", false,
                     [](StoreFixture& fixture, NoteContext& listed, const std::vector<NotePtr>&) {
                         auto other = static_cast<FetchInParts&>(fixture).openStore();
                         auto context = other->newBackgroundContext();
                         noteWithId(fetchNotes(*context), "n30")->modifiedAt = 45;
                         saveContext(*context);
                         // As at a pause in typing.
                         StoreError error;
                         ASSERT_TRUE(listed.prepareFetch(&error)) << error.description;
                     }},
        BetweenParts{"AnEditSavedHereMovesANoteUp", false,
                     [](StoreFixture&, NoteContext& listed, const std::vector<NotePtr>& shown) {
                         const NotePtr note = noteWithId(shown, "n3");
                         note->body = QStringLiteral("typed");
                         note->modifiedAt = 50;
                         StoreError error;
                         ASSERT_TRUE(listed.save(note, &error)) << error.description;
                     }},
        BetweenParts{"ADeletionHereNotSavedYet", true,
                     [](StoreFixture&, NoteContext& listed, const std::vector<NotePtr>& shown) {
                         listed.deleteNote(noteWithId(shown, "n40"));
                     }},
        BetweenParts{"AnEditHereThatAnotherProgramChangedToo", true,
                     [](StoreFixture& fixture, NoteContext&, const std::vector<NotePtr>& shown) {
                         noteWithId(shown, "n20")->body = QStringLiteral("typed here");
                         auto other = static_cast<FetchInParts&>(fixture).openStore();
                         auto context = other->newBackgroundContext();
                         noteWithId(fetchNotes(*context), "n20")->title = QStringLiteral("Their title");
                         saveContext(*context);
                     }},
        BetweenParts{"ASearch", false,
                     [](StoreFixture&, NoteContext& listed, const std::vector<NotePtr>&) {
                         fetchNotes(listed, QStringLiteral("body 1"));
                     }}),
    [](const ::testing::TestParamInfo<BetweenParts>& info) { return std::string(info.param.name); });
