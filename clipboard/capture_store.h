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
};

class CaptureStore {
public:
    virtual ~CaptureStore() = default;
    // Inserts the note with an empty title and the language "Plain Text" and
    // saves. False with *error when the save failed; nothing is kept then.
    virtual bool insertAndSave(const CapturedNote& note, StoreError* error) = 0;
};

// The note store shared with the main application. The container and the
// helper's own context are made at the first capture and kept for the run;
// a store that cannot be loaded ends the program.
class SharedNoteStore final : public CaptureStore {
public:
    bool insertAndSave(const CapturedNote& note, StoreError* error) override;

private:
    NoteContext& context();
    std::unique_ptr<NoteStoreContainer> persistentContainer_;
    std::shared_ptr<NoteContext> context_;
};

}  // namespace clipboard
