// The keeper's step for a store whose file left its path: turn by turn,
// what stands at the path now is looked at and done what it asks, until the
// notes are in a store there. Another program may put a file there between
// two turns.
#include "store/store_file_keeper.h"

#include "store/kept_aside_file.h"
#include "store/log_checkpointer.h"
#include "store/note_rows.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>

using store_detail::StoreFileIdentity;

namespace {

// What a turn finds at the path, and what follow() does about it:
//   OpenFileBack  the open file came back (a file manager's undo): nothing
//                 to follow, it goes on with its own log, untouched
//   LogsHeld      its log files are still open in another program: waited for
//   Unreadable    the path cannot be looked at: not followed
//   BeingMade     another program makes a note store there: waited for
//   Nothing       the store written again there (writeAgain)
//   Foreign       no note store: moved aside (moveForeignAside), the next
//                 turn writes the store again
//   NoteStore     the open store merged into it (mergeInto)
struct AtPath {
    enum Kind { OpenFileBack, LogsHeld, Unreadable, BeingMade, Nothing, Foreign, NoteStore } kind;
    StoreError why;            // for those not followed
    StoreFileIdentity judged;  // Foreign: the file judged
    std::string what;          // Foreign: what it is, in words
};

// Its log files go from the path first, before another file takes it, which
// would take them for its own: left to another program that still has them
// open (the helper, which lets go once it finds its file gone), and waited
// for.
AtPath settlePath(const std::string& at, const StoreFileIdentity& opened) {
    if (store_detail::FileId::of(at).same(opened.storeFile())) return {AtPath::OpenFileBack, {}, {}, {}};
    if (!opened.removeRememberedLogFiles())
        return {AtPath::LogsHeld,
                {"its log is still open in another program, which lets go of it shortly", "{path = \"" + at + "\"}",
                 StoreFault::Busy},
                {},
                {}};
    struct stat there {};
    if (::stat(at.c_str(), &there) != 0) {
        if (errno == ENOENT) return {AtPath::Nothing, {}, {}, {}};
        return {AtPath::Unreadable, store_detail::fileError("The note store's path cannot be looked at", at, errno), {},
                {}};
    }
    AtPath found{AtPath::NoteStore, {}, {}, {}};
    found.judged.remember(at);
    switch (store_detail::judgeStoreFile(at, &found.what)) {
    case store_detail::StoreFileKind::BeingMade:
        found.kind = AtPath::BeingMade;
        found.why = {"Another program is making a note store at " + at + " (an empty file with a journal)",
                     "{path = \"" + at + "\"}", StoreFault::Busy};
        break;
    case store_detail::StoreFileKind::Foreign:
        found.kind = AtPath::Foreign;
        break;
    default:
        break;
    }
    return found;
}

}  // namespace

NoteStoreContainer::FileKeeper::Outcome NoteStoreContainer::FileKeeper::follow(const Step& step) {
    Outcome out;
    const auto notFollowed = [&](StoreError error) {
        out.error = std::move(error);
        out.event = {};
        out.fresh.reset();
        return std::move(out);
    };
    const std::string& at = step.at;
    if (at != step.path) out.event.madeAt = at;
    // A failure waits for its cause to change: nothing is done again at
    // every check.
    if (!wait_.worthTrying(store_detail::folderOf(at))) return notFollowed(waitError_);
    // Every save in the file itself before it is copied; a reader of older
    // frames (another program) holds that up until the next look.
    if (step.log && !step.log->emptyWhole(step.busyWait))
        return notFollowed(store_detail::logStillRead(step.path));
    Copy copy(step.source, at);
    for (int turn = 0; turn < 3 && !out.fresh; ++turn) {
        StoreError failure;  // unset at each turn: writeAgain() reads it so
        if (!this->turn(copy, step, out, &failure)) return notFollowed(failure);
    }
    if (!out.fresh)
        return notFollowed({"The note store's path kept changing", "{path = \"" + at + "\"}", StoreFault::Busy});
    // A merge leaves its whole size in the log: copied into the file here,
    // so that the window's next save does not find it to copy itself, and
    // the log started anew, which its first save would flush.
    if (sqlite3_wal_checkpoint_v2(out.fresh->handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) ==
        SQLITE_OK)
        store_detail::startLogAnew(*out.fresh);
    // A failed walk leaves no order: the fetch walks it then.
    StoreError unwalked;
    if (out.event.keepsRows()) store_detail::walkOrder(*out.fresh, out.order, &unwalked);
    wait_.clear();
    return out;
}

bool NoteStoreContainer::FileKeeper::turn(Copy& copy, const Step& step, Outcome& out, StoreError* failure) {
    AtPath found = settlePath(step.at, step.opened);
    switch (found.kind) {
    case AtPath::Nothing:
        return writeAgain(copy, step, out, failure);
    case AtPath::Foreign:
        return moveForeignAside(step.at, found.judged, found.what, out.event, failure);
    case AtPath::NoteStore:
        return mergeInto(copy, step, out, failure);
    case AtPath::OpenFileBack:
    case AtPath::LogsHeld:
    case AtPath::Unreadable:
    case AtPath::BeingMade:
        break;
    }
    *failure = std::move(found.why);
    return false;
}
