/*
 * Reads a kept log by setting a copy of it as the -wal of a copied store file, in a folder of its
 * own beside the store, and having SQLite check the pair. The originals are only copied from, so
 * whatever SQLite writes while it recovers the log lands in the copies. A reading is handed over
 * only when the check says "ok"; otherwise the error is set and nothing returned. Folder names
 * carry the process id and start, by which a later cleanup tells those of ended runs from those in
 * use.
 */
#include "store/kept_log_read.h"

#include "platform/log.h"
#include "store/kept_aside_file.h"
#include "store/log_made_with.h"
#include "store/store_copy_record.h"
#include "store/store_file_copy.h"
#include "store/store_files.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace store_detail {
namespace {

// SQLite calls this during a statement and interrupts it on any result but 0.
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
    // Closed after a failed open too, as SQLite usually gives a handle even then. Closing the last
    // connection to a file in WAL mode normally copies the log into it and removes the log, which
    // is why this runs on copies.
    sqlite3_close(db);
    return verdict;
}

// "<folder>/.<store file>.reading-log-": the folder of a reading, named
// for the run that made it ("<pid>-<started>-<random>" follows).
std::string readingsPrefix(const std::string& at) {
    return folderOf(at) + "/." + at.substr(at.rfind('/') + 1) + ".reading-log-";
}

// The files a reading puts in its folder.
constexpr const char* kReadingFiles[] = {"store.sqlite", "store.sqlite-wal", "store.sqlite-shm",
                                         "store.sqlite-journal"};

// An empty folder counts as a reading's, one that cannot be listed does not.
bool holdsOnlyReadingFiles(const std::string& folder) {
    DIR* entries = ::opendir(folder.c_str());
    if (!entries) return false;
    bool only = true;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        only = only && std::any_of(std::begin(kReadingFiles), std::end(kReadingFiles),
                                   [&](const char* file) { return name == file; });
    }
    ::closedir(entries);
    return only;
}

}  // namespace

void KeptLogReading::removeLeftByEndedRuns(const std::string& storePath) {
    const std::string prefix = readingsPrefix(linkTarget(storePath));
    const std::string folder = folderOf(prefix), start = prefix.substr(folder.size() + 1);
    DIR* entries = ::opendir(folder.c_str());
    if (!entries) return;
    std::vector<std::string> left;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (!name.starts_with(start)) continue;
        // "<pid>-<started>-<random>": a run still going reads there now.
        unsigned long pid = 0;
        char started[32] = {};
        // "4711-98765-ab12cd" gives pid 4711 and start 98765. The start is compared as well
        // because the system gives process ids out again: a later process 4711 does not keep the
        // folder. The width 31 leaves room for the closing zero.
        if (std::sscanf(name.c_str() + start.size(), "%lu-%31[0-9]-", &pid, started) != 2) continue;
        if (processStart(static_cast<pid_t>(pid)) == started) continue;
        struct stat reading {};
        const std::string path = folder + "/" + name;
        // lstat() keeps a link of that name from being followed to a folder elsewhere.
        if (::lstat(path.c_str(), &reading) == 0 && S_ISDIR(reading.st_mode) && reading.st_uid == ::getuid())
            left.push_back(path);
    }
    ::closedir(entries);
    // Removed only after the listing is closed, so that the folder does not change while it is
    // being read.
    for (const std::string& path : left) {
        if (!holdsOnlyReadingFiles(path)) continue;  // not a reading's: left as it is
        // A file that is not there is no matter. rmdir() refuses a folder that still holds
        // something, so a file added since the look stays.
        for (const char* file : kReadingFiles) ::unlink((path + "/" + file).c_str());
        if (::rmdir(path.c_str()) == 0)
            platform::logInfo("Removed what an ended run of Quillarium left while it read a kept log: " + path);
    }
}

std::unique_ptr<KeptLogReading> KeptLogReading::read(const std::string& storePath, const std::string& log,
                                                     const std::string& logOf, StoreError* error,
                                                     const std::atomic<bool>* stop) {
    const std::string at = linkTarget(storePath);
    const std::string original = fileALogWasMadeWith(storePath, logOf);
    // A log holds whole pages that replace those of the file it was made with, so that file is
    // preferred; the store now at the path serves when none is found.
    const std::string file = original.empty() ? at : original;
    const std::string folder = folderOf(at);
    std::unique_ptr<KeptLogReading> reading(new KeptLogReading(QString::fromStdString(
        readingsPrefix(at) + std::to_string(::getpid()) + "-" + processStart(::getpid()) + "-XXXXXX")));
    if (!reading->folder_.isValid()) {
        *error = fileError("No folder to read the kept log in could be made", folder, errno);
        return nullptr;
    }
    reading->path_ = reading->folder_.path().toStdString() + "/store.sqlite";
    // SQLite finds a log by its name alone, so both copies have to stand under matching names
    // before the first open.
    if (!copyFileBytes(file, reading->path_, error) || !copyFileBytes(log, reading->path_ + "-wal", error))
        return nullptr;
    const std::string verdict = checked(reading->path_, stop);
    // Asked before the verdict is judged: an interrupted check leaves an error text there, which
    // would otherwise be told as damage.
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
