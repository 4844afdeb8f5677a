/*
 * Gives a test one store path in a temporary folder, so that opening again reaches the same file.
 * Notes are added to a context and the caller saves them, except where a helper builds a whole
 * store at once.
 */
#pragma once
#include "store/note_store.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

// A note store of its own in a temporary folder.
class StoreFixture : public ::testing::Test {
protected:
    // Null when the opening fails: the failure is recorded but the test goes on, so callers check
    // the result before using it.
    std::unique_ptr<NoteStoreContainer> openStore() {
        StoreError error;
        auto container = NoteStoreContainer::open(path(), &error);
        EXPECT_TRUE(container) << error.description;
        return container;
    }
    std::string path() const { return dir_.file("Quillarium.sqlite"); }

    static NotePtr addNote(NoteContext& context, const QString& id, double modifiedAt,
                           const QString& body = QStringLiteral("body"),
                           const std::optional<QString>& title = QStringLiteral("title"),
                           bool pinned = false) {
        NotePtr note = Note::init(context, id, modifiedAt, modifiedAt, body,
                                  QStringLiteral("Plain Text"), title.value_or(QString()));
        // init takes a plain string, so an absent title goes in as empty and is cleared here; an
        // empty title stays distinct from none.
        if (!title) note->title.reset();
        note->pinned = pinned;
        return note;
    }
    // A store file of its own at `at` holding one note.
    static void storeWithNote(const std::string& at, const QString& id, double modifiedAt, const QString& body) {
        StoreError error;
        auto store = NoteStoreContainer::open(at, &error);
        ASSERT_TRUE(store) << error.description;
        auto context = store->newBackgroundContext();
        addNote(*context, id, modifiedAt, body);
        saveContext(*context);
    }

    // Keeps the order given; a note without an id still takes its place.
    static QStringList ids(const std::vector<NotePtr>& notes) {
        QStringList result;
        for (const NotePtr& note : notes) result.append(note->id.value_or(QStringLiteral("<none>")));
        return result;
    }

    // As a base member it outlives a derived fixture's members, such as an open store.
    testsupport::TempDir dir_;
};
