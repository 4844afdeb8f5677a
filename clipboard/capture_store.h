#pragma once
#include "store/note_context.h"
#include "store/note_store_container.h"
#include "store/store_error.h"

#include <QString>
#include <memory>

namespace clipboard {

// What a capture writes: a new note, saved at once.
struct CapturedNote {
    QString id;
    double date = 0;  // milliseconds since 1970; both createdAt and modifiedAt
    QString body;
    // Left on disk by an earlier run, which may have saved it just before
    // it ended: saved only when the store lacks its id.
    bool mayBeStored = false;
};

class CaptureStore {
public:
    virtual ~CaptureStore() = default;
    // Inserts the note with an empty title and the language "Plain Text" and
    // saves. False with *error when the save failed; nothing is written then
    // and the store keeps nothing of the note, so it can simply be tried
    // again.
    virtual bool insertAndSave(const CapturedNote& note, StoreError* error) = 0;
};

// The note store shared with the main application. The container is made
// at the first capture and kept for the run; a store that cannot be loaded
// (other than busy) ends the program. Each capture gets a context of its own, dropped after
// its save, so the helper holds no note text between captures.
class SharedNoteStore final : public CaptureStore {
public:
    bool insertAndSave(const CapturedNote& note, StoreError* error) override;

    // A save meeting another writer's lock waits this long, then fails as
    // busy: the helper's loop must go on detecting copies meanwhile.
    static constexpr int kBusyWaitMs = 50;

private:
    NoteStoreContainer* container(StoreError* error);
    std::unique_ptr<NoteStoreContainer> persistentContainer_;
};

}  // namespace clipboard
