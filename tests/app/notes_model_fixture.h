#pragma once
#include "app/notes/notes_model.h"
#include "store/note_store.h"
#include "tests/platform/fake_desktop_services.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

#include <QUndoStack>
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

namespace testsupport {

// The notes window's model over its own store in a temporary folder, with
// its settings and clock faked.
class NotesModelFixture : public ::testing::Test {
protected:
    NotesModelFixture() {
        resetStore();
        defaults.setString(QStringLiteral("onboardingState"), QStringLiteral("done"));
    }

    // Closes what is open and starts over with an empty store.
    void resetStore() {
        close();
        store.reset();
        dir = std::make_unique<TempDir>();
        StoreError error;
        store = NoteStoreContainer::open(dir->file("Quillarium.sqlite"), &error);
        EXPECT_TRUE(store) << error.description;
    }

    virtual void close() { model.reset(); }

    NotesModel& openModel() {
        model = std::make_unique<NotesModel>(*store, defaults, clock);
        return *model;
    }

    // The model whose notes are listed.
    virtual const NotesModel& shown() const { return *model; }

    // Adds notes to the store directly, as another program would.
    void seed(const std::vector<std::tuple<QString, double, bool>>& notes) {
        auto context = store->newBackgroundContext();
        for (const auto& [id, modifiedAt, pinned] : notes) {
            NotePtr note = Note::init(*context, id, modifiedAt, modifiedAt, "body of " + id,
                                      QStringLiteral("Plain Text"), QString());
            note->pinned = pinned;
        }
        saveContext(*context);
    }

    QStringList listedIds() const {
        QStringList ids;
        for (const NotePtr& note : shown().notes()) ids << note->id.value_or("?");
        return ids;
    }

    QStringList storedIds() {
        auto context = store->newBackgroundContext();
        QStringList ids;
        for (const NotePtr& note : fetchNotes(*context)) ids << note->id.value_or("?");
        return ids;
    }

    NotePtr storedNote(const QString& id) {
        auto context = store->newBackgroundContext();
        for (const NotePtr& note : fetchNotes(*context)) {
            if (note->id == id) return note;
        }
        return nullptr;
    }

    std::unique_ptr<TempDir> dir;
    std::unique_ptr<NoteStoreContainer> store;
    FakeUserDefaults defaults;
    FakeClock clock;
    std::unique_ptr<NotesModel> model;
};

}  // namespace testsupport
