#include "store/kept_log_read.h"

#include "store/kept_aside_file.h"
#include "store/log_made_with.h"
#include "store/store_file_keeper.h"

#include <sqlite3.h>

#include <cerrno>

namespace store_detail {
namespace {

int stopWhenAsked(void* stop) { return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0; }

// SQLite's verdict on the whole file: "ok", or what is wrong first.
std::string checked(const std::string& path, const std::atomic<bool>* stop) {
    sqlite3* db = nullptr;
    std::string verdict = "it cannot be opened";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        if (stop) sqlite3_progress_handler(db, 1000, stopWhenAsked, const_cast<std::atomic<bool>*>(stop));
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &check, nullptr) == SQLITE_OK &&
            sqlite3_step(check) == SQLITE_ROW)
            verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
        else
            verdict = sqlite3_errmsg(db);
        sqlite3_finalize(check);
    }
    sqlite3_close(db);
    return verdict;
}

}  // namespace

std::unique_ptr<KeptLogReading> KeptLogReading::read(const std::string& storePath, const std::string& log,
                                                     const std::string& logOf, StoreError* error,
                                                     const std::atomic<bool>* stop) {
    const std::string at = linkTarget(storePath);
    const std::string original = fileALogWasMadeWith(storePath, logOf);
    const std::string file = original.empty() ? at : original;
    const std::string folder = folderOf(at);
    std::unique_ptr<KeptLogReading> reading(new KeptLogReading(
        QString::fromStdString(folder + "/." + at.substr(at.rfind('/') + 1) + ".reading-log-XXXXXX")));
    if (!reading->folder_.isValid()) {
        *error = fileError("No folder to read the kept log in could be made", folder, errno);
        return nullptr;
    }
    reading->path_ = reading->folder_.path().toStdString() + "/store.sqlite";
    if (!copyFileBytes(file, reading->path_, error) || !copyFileBytes(log, reading->path_ + "-wal", error))
        return nullptr;
    const std::string verdict = checked(reading->path_, stop);
    if (stop && *stop) {
        *error = {"stopped", "{path = \"" + log + "\"}", StoreFault::Busy};
        return nullptr;
    }
    if (verdict != "ok") {
        *error = {(original.empty() ? "its saves do not read whole with the note store now at " + storePath
                                    : "its saves do not read whole with the file it was made with, " + original) +
                      " (" + verdict + ")",
                  "{path = \"" + log + "\"}", StoreFault::Damaged};
        return nullptr;
    }
    return reading;
}

}  // namespace store_detail
