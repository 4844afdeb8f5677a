#pragma once
#include "store/note_context.h"
#include "store/note_store_container.h"
#include "store/store_error.h"

#include <QString>
#include <algorithm>
#include <memory>
#include <vector>

namespace clipboard {

// What a capture writes: a new note, saved at once.
struct CapturedNote {
    QString id;
    double date = 0;  // milliseconds since 1970; both createdAt and modifiedAt
    QString body;
    // Left on disk by an earlier run, which may have saved it just before
    // it ended: saved only when the store lacks its id.
    bool mayBeStored = false;
    // Where it goes among the others (see orderAfter); 0 for one an earlier
    // build spooled, which wrote none: placed by its date.
    qint64 order = 0;
    // A large body's hold (platform::LargeTextHolds), let go with the last
    // copy of the note: until then a large copy read meanwhile waits on disk.
    std::shared_ptr<const void> held = nullptr;
};

// The order of a capture taken at `date` after one of order `last`: the
// clock in microseconds, so that it follows what earlier runs took (unless
// the clock was set back between the runs), or one more than the last when
// the clock gives no more (captures of one microsecond, a clock set back).
// Within a run it never ties.
inline qint64 orderAfter(qint64 last, double date) { return std::max(last + 1, qint64(date * 1000)); }

// Whether `a` was taken before `b`: by their orders, a capture without one
// by its date in the same unit.
inline bool takenBefore(const CapturedNote& a, const CapturedNote& b) {
    const auto place = [](const CapturedNote& note) { return note.order > 0 ? double(note.order) : note.date * 1000; };
    return place(a) < place(b);
}

// Unconfirmed: written into a file that is no longer the store at the path
// (moved or replaced during the save): the capture is not saved, and the
// store may hold it should that file come back.
enum class SaveOutcome { Saved, AlreadyStored, Failed, Unconfirmed };

class CaptureStore {
public:
    virtual ~CaptureStore() = default;
    // Inserts the note with an empty title and the language "Plain Text" and
    // saves. Failed with *error when the save failed; nothing is written then
    // and the store keeps nothing of the note, so it can simply be tried
    // again. AlreadyStored when a note that may be stored was.
    virtual SaveOutcome insertAndSave(const CapturedNote& note, StoreError* error) = 0;
    // Gives back the memory a large save left cached.
    virtual void releaseMemory() {}
    // Lets go of what it holds of a file that is no longer the store at the
    // path.
    virtual void letGoOfRemovedFile() {}
    // The captures saved into a file that has since left the path, as that
    // file still held them when it was let go: they are in no file a start
    // reads, so they are saved again, as ones the store may hold. Each is
    // handed over once.
    virtual std::vector<CapturedNote> takeLeftBehind() { return {}; }
};

// The note store shared with the main application. The container is opened
// at the first capture and kept while it works; a store that cannot be
// opened or saved to is opened afresh at the next attempt, and one whose
// file or log was replaced or removed meanwhile too, so that a store mended
// by hand is used without a restart. It is opened as the window opens it
// (store/store_at_path.h). A capture is saved only once it is in the file at
// the path when its save ended; its log is emptied into the file then, so
// the helper's log holds nothing a file put at the path could take for its
// own. Each capture gets a context of its own, dropped after its save, so
// the helper holds no note text between captures.
class SharedNoteStore final : public CaptureStore {
public:
    SaveOutcome insertAndSave(const CapturedNote& note, StoreError* error) override;
    void releaseMemory() override;

    // A save meeting another writer's lock waits this long, then fails as
    // busy: the helper's loop must go on detecting copies meanwhile.
    static constexpr int kBusyWaitMs = 50;
    // How often the helper looks whether its store's file is still at the
    // path: a connection to a removed file holds its log there, which makes
    // the notes window wait before it can make the store again.
    static constexpr double kLookEvery = 2.0;
    // Lets go of the connection when its file is no longer at the path.
    void letGoOfRemovedFile() override;
    std::vector<CapturedNote> takeLeftBehind() override;

private:
    NoteStoreContainer* container(StoreError* error);
    static SaveOutcome insertAndSave(NoteStoreContainer& notes, const CapturedNote& note, StoreError* error);
    void letGo();
    // Reads back, through the connection about to be let go, the captures
    // saved into its file.
    void readBackSaved();
    std::unique_ptr<NoteStoreContainer> persistentContainer_;
    // Ids and orders only: the helper holds no note text between captures.
    struct Saved {
        QString id;
        qint64 order = 0;
    };
    std::vector<Saved> saved_;
    std::vector<CapturedNote> leftBehind_;
};

}  // namespace clipboard
