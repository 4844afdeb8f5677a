#include "store/last_descriptor.h"
#include "tests/support/temp_dir.h"

#include <sqlite3.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Locks this process holds on `file`, from the kernel's table.
int locksHeldHere(const store_detail::FileId& file) {
    std::ifstream table("/proc/locks");
    // Appended, not joined with +: GCC 12 warns wrongly (-Wrestrict) at -O2.
    std::string pid(" "), inode(":");
    pid.append(std::to_string(::getpid())).append(" ");
    inode.append(std::to_string(file.inode)).append(" ");
    int held = 0;
    for (std::string line; std::getline(table, line);) held += line.find(pid) != std::string::npos &&
                                                                  line.find(inode) != std::string::npos;
    return held;
}

// A process's locks on a file go with the close of any of its descriptors
// of it: the one kept is never closed while SQLite still reads the file
// (its lock held here through it), and closed once nothing else does,
// also when SQLite lets go of the file only after it.
TEST(LastDescriptor, ClosesOnlyOnceNothingElseHereReadsTheFile) {
    testsupport::TempDir dir;
    for (const bool sqliteReads : {true, false}) {
        SCOPED_TRACE(sqliteReads ? "SQLite reads it" : "nothing else reads it");
        const std::string path = dir.file(sqliteReads ? "read.sqlite" : "left.sqlite");
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(x); BEGIN IMMEDIATE; INSERT INTO t VALUES (1)", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        const store_detail::FileId file = store_detail::FileId::of(path);
        ASSERT_GT(locksHeldHere(file), 0);
        if (!sqliteReads) {
            sqlite3_close(db);
            db = nullptr;
        }

        auto held = std::make_unique<store_detail::LastDescriptor>(path);
        ASSERT_TRUE(held->file().same(file));
        held.reset();
        if (sqliteReads) {
            EXPECT_GT(locksHeldHere(file), 0) << "SQLite's locks were dropped";
            EXPECT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
            EXPECT_TRUE(store_detail::closeLingeringDescriptors()) << "closed while SQLite still read the file";
            sqlite3_close(db);
            // Let go of once SQLite no longer reads it, not at the end of the run.
            EXPECT_FALSE(store_detail::closeLingeringDescriptors());
            EXPECT_LT(store_detail::openedDescriptor(file), 0) << "left open after SQLite let go of the file";
        } else {
            EXPECT_LT(store_detail::openedDescriptor(file), 0) << "left open with nothing else reading the file";
        }
    }
}

}  // namespace
