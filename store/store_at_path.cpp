#include "store/store_at_path.h"

#include "store/busy_wait.h"
#include "store/left_log_files.h"
#include "store/note_schema.h"
#include "store/whole_new_store.h"

namespace store_detail {
namespace {

StoreError notThere(const std::string& path, const std::string& why) {
    return {"The note store's path " + why, "{path = \"" + path + "\"}", StoreFault::Busy};
}

}  // namespace

std::unique_ptr<Connection> openStoreAt(const std::string& path, const OpenRule& how,
                                        StoreFileIdentity* identity, StoreError* error) {
    FileId before = FileId::of(path);
    if (!before.exists && how.makeWhenAbsent) {
        // The log files of a removed store go first: the new file must not
        // take them for its own.
        if (!clearLogsNotOf(path, before, error) || !makeWholeStoreAt(path, error)) return nullptr;
        before = FileId::of(path);
    }
    if (!before.exists) {
        if (error) *error = notThere(path, "holds no file now");
        return nullptr;
    }
    if (how.expected && !before.same(*how.expected)) {
        if (error) *error = notThere(path, "holds another file now");
        return nullptr;
    }
    // Never made here by SQLite: an empty file at the path would pass for
    // one that is no note store.
    std::unique_ptr<Connection> fresh = Connection::open(path, error, &before, Connection::Missing::Fail);
    if (!fresh) return nullptr;
    if (how.busyWait != fresh->busyWait()) setBusyWait(*fresh, how.busyWait);
    if (how.prepare && !prepareNoteStore(*fresh, error)) return nullptr;
    // A read makes or takes the log files (a file just made WAL has none
    // yet); a damaged file fails it, and is told so by its first real read.
    fresh->exec("SELECT count(*) FROM sqlite_schema", nullptr);
    StoreFileIdentity opened;
    opened.remember(path);
    if (!opened.holdsFile() || !opened.storeFile().same(before) || !fresh->opened().same(before)) {
        if (error) *error = notThere(path, "kept changing");
        return nullptr;
    }
    recordLogOwner(path, opened.storeFile());
    if (identity) *identity = opened;
    return fresh;
}

std::unique_ptr<Connection> openPreparedAt(const std::string& path, int busyWait, StoreError* error) {
    // A copy gone meanwhile is not made again empty, to be taken for it.
    std::unique_ptr<Connection> fresh = Connection::open(path, error, nullptr, Connection::Missing::Fail);
    if (!fresh) return nullptr;
    setBusyWait(*fresh, busyWait);
    if (!prepareNoteStore(*fresh, error)) return nullptr;
    return fresh;
}

std::unique_ptr<Connection> openRememberingAt(const std::string& path, int busyWait, StoreFileIdentity* identity,
                                              StoreError* error, const StoreFileIdentity* expected) {
    OpenRule how;
    how.busyWait = busyWait;
    if (expected) how.expected = &expected->storeFile();
    return openStoreAt(path, how, identity, error);
}

}  // namespace store_detail
