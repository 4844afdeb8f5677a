#include "store_file_probe.h"
#include "store_fixture.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The file at `path` seen by SQLite's unix files with the inode number
// `inode`: a file of another disk mounted over the folder (two drives made
// alike, a disk image put back) shares the number of the file it replaced,
// which this test's one disk cannot show.
class SameInodeNumberAt {
public:
    SameInodeNumberAt(std::string path, ino_t inode) {
        path_ = std::move(path);
        inode_ = inode;
        vfs_ = sqlite3_vfs_find("unix");
        real_ = reinterpret_cast<Stat>(vfs_->xGetSystemCall(vfs_, "stat"));
        EXPECT_EQ(vfs_->xSetSystemCall(vfs_, "stat", reinterpret_cast<sqlite3_syscall_ptr>(&seen)), SQLITE_OK);
    }
    ~SameInodeNumberAt() { vfs_->xSetSystemCall(vfs_, "stat", nullptr); }
    SameInodeNumberAt(const SameInodeNumberAt&) = delete;
    SameInodeNumberAt& operator=(const SameInodeNumberAt&) = delete;

private:
    using Stat = int (*)(const char*, struct stat*);
    static int seen(const char* path, struct stat* file) {
        const int result = real_(path, file);
        if (result == 0 && path_ == path) file->st_ino = inode_;
        return result;
    }
    static inline std::string path_;
    static inline ino_t inode_ = 0;
    static inline Stat real_ = nullptr;
    sqlite3_vfs* vfs_ = nullptr;
};

std::string bytesOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return "<none>";
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

class MovedStoreClose : public StoreFixture {};

// The store's file moved away, with its logs, and another file put at the
// path with its own log and index (another program's, which saved into
// it): closing the last connection to the moved file, as a run that ends
// before it followed the move closes it, leaves that log and index as they
// are. SQLite removes them by name after its closing checkpoint when it
// takes its file for still there, as it does for one of the same inode
// number.
TEST_F(MovedStoreClose, LeavesTheLogAndIndexAtThePathAsTheyAre) {
    auto store = openStore();
    auto context = store->newBackgroundContext();
    addNote(*context, QStringLiteral("a"), 1000, QStringLiteral("in the moved file"));
    saveContext(*context);
    context.reset();
    struct stat moved {};
    ASSERT_EQ(::stat(path().c_str(), &moved), 0);
    for (const char* suffix : {"", "-wal", "-shm"})
        if (fs::exists(path() + suffix)) fs::rename(path() + suffix, dir_.file("moved.sqlite") + suffix);

    // Its program closes leaving both, as one killed does.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &other), SQLITE_OK);
    int persist = 1;
    sqlite3_file_control(other, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    sqlite3_db_config(other, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    const char* saves = "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                        "CREATE TABLE kept(x); INSERT INTO kept VALUES ('only in its log')";
    EXPECT_EQ(sqlite3_exec(other, saves, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    const std::string log = bytesOf(path() + "-wal"), index = bytesOf(path() + "-shm");
    ASSERT_NE(log, "<none>");
    ASSERT_NE(index, "<none>");

    {
        const SameInodeNumberAt sameNumber(path(), moved.st_ino);
        store.reset();
    }
    EXPECT_TRUE(bytesOf(path() + "-wal") == log) << "the other file's log was removed or changed";
    EXPECT_TRUE(bytesOf(path() + "-shm") == index) << "the other file's index was removed or changed";
    EXPECT_EQ(readFile(dir_.file("moved.sqlite")).notes, QStringList({"a=in the moved file"}));
}

}  // namespace
