// When a store that found no room on its disk is worth copying again: never
// while nothing changed, at once when the folder changed or the disk has
// room, and after a wait that doubles while it keeps failing.
#include "store/room_wait.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using store_detail::RoomWait;
using std::chrono::seconds;

TEST(RoomWait, TriesAgainOnlyOnceSomethingChangedOrTheWaitRanOut) {
    testsupport::TempDir dir;
    const std::string folder = dir.file("");
    const std::uint64_t more = *RoomWait::freeBytes(folder) + (std::uint64_t(1) << 40);  // more than the disk has
    const RoomWait::Clock::time_point start{};
    RoomWait wait;
    EXPECT_TRUE(wait.worthTrying(folder, start));
    wait.failed(folder, more, start);
    EXPECT_FALSE(wait.worthTrying(folder, start + seconds(1)));
    EXPECT_FALSE(wait.worthTrying(folder, start + seconds(4)));
    EXPECT_TRUE(wait.worthTrying(folder, start + seconds(5)));
    // Failing again waits twice as long.
    wait.failed(folder, more, start + seconds(5));
    EXPECT_FALSE(wait.worthTrying(folder, start + seconds(14)));
    EXPECT_TRUE(wait.worthTrying(folder, start + seconds(15)));
    // A file made in the folder (room freed, a disk mounted) ends the wait.
    wait.failed(folder, more, start + seconds(15));
    EXPECT_FALSE(wait.worthTrying(folder, start + seconds(16)));
    std::ofstream(dir.file("removed to make room")) << "x";
    EXPECT_TRUE(wait.worthTrying(folder, start + seconds(16)));
    // So does room enough for the copy.
    wait.failed(folder, 1, start + seconds(16));
    EXPECT_TRUE(wait.worthTrying(folder, start + seconds(16)));
    // Another folder is not held up by this one.
    wait.failed(folder, more, start + seconds(16));
    EXPECT_TRUE(wait.worthTrying(dir.file("other"), start + seconds(16)));
}

}  // namespace
