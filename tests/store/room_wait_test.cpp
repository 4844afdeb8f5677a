// When a store that found no room on its disks is worth copying again:
// never while nothing changed, at once when one of its folders changed or
// the disk of one that lacked room has room, and after a wait that doubles
// while it keeps failing.
#include "store/room_wait.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

using store_detail::RoomWait;

class RoomWaitTest : public ::testing::Test {
protected:
    // Room on each folder's disk, as the test sets it.
    RoomWait wait{clock, [this](const std::string& path) { return std::optional(free[path]); }};
    const std::string& at(double seconds, const std::string& folder) {
        clock.monotonic = start + seconds;
        return folder;
    }
    // Its time of change set long past: a change made now differs from it,
    // however coarse the file system's clock.
    static void settle(const std::string& folder) {
        std::filesystem::last_write_time(folder, std::filesystem::file_time_type{});
    }
    testsupport::TempDir dir;
    const std::string folder = dir.file("");
    testsupport::FakeClock clock;
    const double start = clock.monotonic;
    std::map<std::string, std::uint64_t> free;
    static constexpr std::uint64_t kStore = 1000;
};

TEST_F(RoomWaitTest, TriesAgainOnlyOnceSomethingChangedOrTheWaitRanOut) {
    EXPECT_TRUE(wait.worthTrying(at(0, folder)));
    wait.failed(at(0, folder), kStore);
    EXPECT_FALSE(wait.worthTrying(at(1, folder)));
    EXPECT_FALSE(wait.worthTrying(at(4, folder)));
    EXPECT_TRUE(wait.worthTrying(at(5, folder)));
    // Failing again waits twice as long.
    wait.failed(at(5, folder), kStore);
    EXPECT_FALSE(wait.worthTrying(at(14, folder)));
    EXPECT_TRUE(wait.worthTrying(at(15, folder)));
    // A file made in the folder (room freed, a disk mounted) ends the wait.
    settle(folder);
    wait.failed(at(15, folder), kStore);
    EXPECT_FALSE(wait.worthTrying(at(16, folder)));
    std::ofstream(dir.file("removed to make room")) << "x";
    EXPECT_TRUE(wait.worthTrying(at(16, folder)));
    // So does room enough for the copy.
    wait.failed(at(16, folder), kStore);
    free[folder] = kStore;
    EXPECT_TRUE(wait.worthTrying(at(16, folder)));
    // Another folder is not held up by this one.
    free[folder] = 0;
    wait.failed(at(16, folder), kStore);
    EXPECT_TRUE(wait.worthTrying(dir.file("other")));
}

// The copy is tried in several folders in turn: the wait watches each of
// them, not only the first; the room of one that failed with room to spare
// (a cause other than room) does not end it.
TEST_F(RoomWaitTest, WatchesEveryFolderTheCopyIsTriedIn) {
    const std::string beside = dir.file("beside"), state = dir.file("state"), runtime = dir.file("runtime");
    for (const std::string& made : {beside, state, runtime}) std::filesystem::create_directory(made);
    const std::vector<std::string> folders{beside, state, runtime};
    free[runtime] = kStore * 2;  // room, but not writable
    struct Row {
        const char* what;
        std::function<void()> change;
        bool worthTrying;
    };
    const Row rows[] = {
        {"nothing changed", [] {}, false},
        {"a file removed in the second folder", [&] { std::filesystem::remove(state + "/old"); }, true},
        {"room on the disk of the last folder that lacked it", [&] { free[state] = kStore; }, true},
        {"room still on the disk of the folder that had it", [&] { free[runtime] = kStore * 3; }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::ofstream(state + "/old") << "x";
        for (const std::string& each : folders) settle(each);
        free[beside] = free[state] = 0;
        wait.clear();
        wait.failed(folders, kStore);
        row.change();
        EXPECT_EQ(wait.worthTrying(folders), row.worthTrying);
        EXPECT_TRUE(wait.worthTrying(std::vector{beside})) << "other folders are not held up";
    }
}

}  // namespace
