// A new store is written apart from the path and only then given it.
#include "store/note_schema.h"
#include "store/whole_new_store.h"
#include "store_file_probe.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using store_detail::NewFileName;

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string bytesOf(const std::string& path) {
    std::ostringstream bytes;
    bytes << std::ifstream(path, std::ios::binary).rdbuf();
    return bytes.str();
}

// What another program reads first: the journal mode, and whose file it is.
std::string describe(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    std::string said;
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT (SELECT journal_mode FROM pragma_journal_mode) || ' ' ||"
                       " (SELECT application_id FROM pragma_application_id) || ' ' ||"
                       " (SELECT user_version FROM pragma_user_version)",
                       -1, &query, nullptr);
    if (sqlite3_step(query) == SQLITE_ROW) said = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
    sqlite3_finalize(query);
    sqlite3_close(db);
    return said;
}

const NewFileName kWays[] = {NewFileName::None, NewFileName::Temporary};

// Either way it is written (a file with no name, or under a temporary
// name where the file system has no such files), the path holds a sound,
// empty note store in write-ahead log mode, and nothing else is left.
TEST(WholeNewStore, IsASoundEmptyNoteStoreAndNothingElseIsLeft) {
    for (const NewFileName way : kWays) {
        SCOPED_TRACE(static_cast<int>(way));
        testsupport::TempDir dir;
        const std::string path = dir.file("Quillarium.sqlite");
        StoreError error;
        ASSERT_TRUE(store_detail::makeWholeStoreAt(path, &error, way)) << error.description;
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"Quillarium.sqlite"});
        const FileContents contents = readFile(path);
        EXPECT_EQ(contents.integrity, "ok");
        EXPECT_TRUE(contents.notes.isEmpty());
        EXPECT_EQ(describe(path), "wal " + std::to_string(store_detail::kApplicationId) + " " +
                                      std::to_string(store_detail::kNoteSchemaVersion));
    }
}

// A file that took the path first is never replaced: it is left as it was
// (to be opened or judged as it is), and the new store goes.
TEST(WholeNewStore, NeverReplacesAFileAtThePath) {
    for (const NewFileName way : kWays) {
        SCOPED_TRACE(static_cast<int>(way));
        testsupport::TempDir dir;
        const std::string path = dir.file("Quillarium.sqlite");
        std::ofstream(path) << "id,title,body\n1,t,the user's own\n";
        const std::string before = bytesOf(path);
        StoreError error;
        EXPECT_TRUE(store_detail::makeWholeStoreAt(path, &error, way)) << error.description;
        EXPECT_EQ(bytesOf(path), before);
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"Quillarium.sqlite"});
    }
}

// No room for it: told as a full disk, and no file, empty or cut, is left
// at the path or beside it.
TEST(WholeNewStore, AFullDiskIsToldAndLeavesNoFile) {
    testsupport::SmallDisk disk(256 * 1024);
    if (!disk.available()) GTEST_SKIP() << disk.why();
    const std::string folder = disk.path() + "/data";
    std::filesystem::create_directory(folder);
    disk.fill();
    for (const NewFileName way : kWays) {
        SCOPED_TRACE(static_cast<int>(way));
        StoreError error;
        EXPECT_FALSE(store_detail::makeWholeStoreAt(folder + "/Quillarium.sqlite", &error, way));
        EXPECT_EQ(error.fault, StoreFault::Full) << error.description;
        EXPECT_TRUE(namesIn(folder).empty());
    }
}

}  // namespace
