#include "store/note_store.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

namespace {

class SaveOneNote : public StoreFixture {};

// What a keystroke saves: that note's changes, written at once; another
// note's pending change stays pending for the next full save.
TEST_F(SaveOneNote, WritesThatNoteOnlyAndLeavesOthersPending) {
    auto store = openStore();
    auto context = store->newBackgroundContext();
    NotePtr typed = addNote(*context, "typed", 1, QStringLiteral("a"));
    NotePtr other = addNote(*context, "other", 2, QStringLiteral("b"));
    saveContext(*context);

    typed->body = QStringLiteral("ab");
    other->title = QStringLiteral("renamed");
    saveNote(*context, typed);
    EXPECT_TRUE(context->hasChanges());
    auto fetched = fetchNotes(*openStore()->newBackgroundContext());
    ASSERT_EQ(ids(fetched), (QStringList{"other", "typed"}));
    EXPECT_EQ(fetched[1]->body, QStringLiteral("ab"));
    EXPECT_EQ(fetched[0]->title, QStringLiteral("title"));

    saveContext(*context);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(fetchNotes(*openStore()->newBackgroundContext())[0]->title, QStringLiteral("renamed"));
}

// A note inserted and not yet saved is written by saving it alone.
TEST_F(SaveOneNote, WritesANewNote) {
    auto store = openStore();
    auto context = store->newBackgroundContext();
    NotePtr note = addNote(*context, "new", 1, QStringLiteral("fresh"));
    saveNote(*context, note);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(ids(fetchNotes(*openStore()->newBackgroundContext())), QStringList{"new"});
}

// An absent field and an empty one are different values: a fetched note
// holds no change, and turning one into the other is a change saved as such.
TEST_F(SaveOneNote, TellsAbsentFieldsFromEmptyOnes) {
    auto store = openStore();
    {
        auto writer = store->newBackgroundContext();
        NotePtr absent = addNote(*writer, "absent", 2, QStringLiteral("a"), std::nullopt);
        absent->language.reset();
        absent->createdAt.reset();
        addNote(*writer, "empty", 1, QStringLiteral("b"), QString());
        saveContext(*writer);
    }
    auto context = store->newBackgroundContext();
    const std::vector<NotePtr> notes = fetchNotes(*context);
    ASSERT_EQ(ids(notes), (QStringList{"absent", "empty"}));
    EXPECT_FALSE(context->hasChanges());
    ASSERT_FALSE(notes[0]->title.has_value());
    ASSERT_EQ(notes[1]->title, QString());

    notes[0]->title = QString();
    notes[0]->language = QString();
    notes[1]->title.reset();
    EXPECT_TRUE(context->hasChanges());
    saveContext(*context);
    EXPECT_FALSE(context->hasChanges());
    const std::vector<NotePtr> stored = fetchNotes(*openStore()->newBackgroundContext());
    EXPECT_EQ(stored[0]->title, QString());
    EXPECT_EQ(stored[0]->language, QString());
    EXPECT_FALSE(stored[0]->createdAt.has_value());
    EXPECT_FALSE(stored[1]->title.has_value());
}

}  // namespace
