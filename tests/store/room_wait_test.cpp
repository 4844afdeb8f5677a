// When a store that found no room on its disk is worth copying again: never
// while nothing changed, at once when the folder changed or the disk has
// room, and after a wait that doubles while it keeps failing.
#include "store/room_wait.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using store_detail::RoomWait;

TEST(RoomWait, TriesAgainOnlyOnceSomethingChangedOrTheWaitRanOut) {
    testsupport::TempDir dir;
    const std::string folder = dir.file("");
    const std::uint64_t more = *RoomWait::freeBytes(folder) + (std::uint64_t(1) << 40);  // more than the disk has
    testsupport::FakeClock clock;
    const double start = clock.monotonic;
    const auto at = [&](double seconds) {
        clock.monotonic = start + seconds;
        return folder;
    };
    RoomWait wait(clock);
    EXPECT_TRUE(wait.worthTrying(at(0)));
    wait.failed(at(0), more);
    EXPECT_FALSE(wait.worthTrying(at(1)));
    EXPECT_FALSE(wait.worthTrying(at(4)));
    EXPECT_TRUE(wait.worthTrying(at(5)));
    // Failing again waits twice as long.
    wait.failed(at(5), more);
    EXPECT_FALSE(wait.worthTrying(at(14)));
    EXPECT_TRUE(wait.worthTrying(at(15)));
    // A file made in the folder (room freed, a disk mounted) ends the wait.
    wait.failed(at(15), more);
    EXPECT_FALSE(wait.worthTrying(at(16)));
    std::ofstream(dir.file("removed to make room")) << "x";
    EXPECT_TRUE(wait.worthTrying(at(16)));
    // So does room enough for the copy.
    wait.failed(at(16), 1);
    EXPECT_TRUE(wait.worthTrying(at(16)));
    // Another folder is not held up by this one.
    wait.failed(at(16), more);
    EXPECT_TRUE(wait.worthTrying(dir.file("other")));
}

}  // namespace
