// When a store that found no room on its disks is worth copying again:
// never while nothing changed, at once when one of its folders changed or
// the disk of one that lacked room has room, and after a wait that doubles
// while it keeps failing. The copies the keeper itself tried and removed
// are no such change.
#include "store/left_store_copies.h"
#include "store/note_store.h"
#include "store/room_wait.h"
#include "store/store_file_copy.h"
#include "tests/support/fake_clock.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>
#include <utility>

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

// Copies of the store tried since the last count, those refused at once
// for want of room included.
class CopiesTried {
public:
    int count() {
        const unsigned now = store_detail::copiesTried();
        return static_cast<int>(now - std::exchange(last_, now));
    }

private:
    unsigned last_ = store_detail::copiesTried();
};

// A store on a small disk, with the state and temporary folders on another
// small disk: each can be filled so that no folder takes a copy of it.
class KeeperOnAFullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        if (!disk.available()) GTEST_SKIP() << disk.why();
        ASSERT_TRUE(stateDisk.available()) << stateDisk.why();
        openStore();
    }
    // A store at `path` holding note n.
    void openStore() {
        StoreError error;
        store = NoteStoreContainer::open(path, &error, 5000, clock);
        ASSERT_TRUE(store) << error.description;
        auto context = store->newBackgroundContext();
        Note::init(*context, QStringLiteral("n"), 1, 1, QStringLiteral("kept"), QStringLiteral("Plain Text"),
                   QString());
        saveContext(*context);
        store->catchUpWhenIdle();
    }
    testsupport::SmallDisk disk{2 * 1024 * 1024};
    testsupport::SmallDisk stateDisk{1024 * 1024};
    const testsupport::TempDir elsewhere;  // made before the temporary folder moves to stateDisk
    const testsupport::ScopedEnv state{"XDG_STATE_HOME", stateDisk.path()};
    const testsupport::ScopedEnv tmp{"TMPDIR", stateDisk.path()};
    const testsupport::ScopedEnv runtime{"XDG_RUNTIME_DIR", ""};
    testsupport::FakeClock clock;
    const double start = clock.monotonic;
    const std::string path = disk.path() + "/Quillarium.sqlite";
    std::unique_ptr<NoteStoreContainer> store;
};

// The store removed while every folder a copy of it may go to is full: the
// keeper's try to write it again and its try to keep a whole copy each try
// a copy of the store. Neither wait takes the other's
// try for a change: looks at the same moment copy nothing, the wait from
// 5 s doubles, and room made on the disk ends it at once.
TEST_F(KeeperOnAFullDisk, TriesACopyAgainOnlyOnceItsWaitRanOutOrRoomWasMade) {
    const std::vector<std::string> folders = store_detail::storeCopyFolders(path);
    ASSERT_EQ(folders.size(), 3u);  // beside the store, the state folder, the temporary one
    for (const std::string& folder : folders) std::filesystem::create_directories(folder);
    CopiesTried tried;
    disk.fill();
    stateDisk.fill();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);

    // One look of the window: its step handed over, ended and taken up.
    const auto lookAt = [&](double seconds) {
        clock.monotonic = start + seconds;
        StoreError notFollowed;
        store->followFile(&notFollowed);
        store->waitForFollowStep();
        const NoteStoreContainer::FileEvent event = store->followFile(&notFollowed);
        return event.kind;
    };
    const struct {
        double at;
        bool copies;
    } looks[] = {{0, true}, {0, false}, {0, false}, {4.9, false}, {5, true}, {5, false}, {14.9, false}, {15, true}};
    for (const auto& look : looks) {
        SCOPED_TRACE("a look at " + std::to_string(look.at) + " s");
        EXPECT_EQ(lookAt(look.at), NoteStoreContainer::FileEvent::None);
        const int copies = tried.count();
        EXPECT_EQ(copies > 0, look.copies) << copies << " copies tried";
    }
    disk.release();
    EXPECT_EQ(lookAt(15), NoteStoreContainer::FileEvent::Removed);
    EXPECT_TRUE(std::filesystem::exists(path));
}

// A step that failed for want of room is told by its cause while that step
// is tried again; once the file came back, or for a step of another kind,
// what is under way now is told, never the old cause.
TEST_F(KeeperOnAFullDisk, AFailedStepsCauseIsToldOnlyWhileThatStepIsTriedAgain) {
    const std::string other = elsewhere.file("other.sqlite");
    {
        auto store = NoteStoreContainer::open(other, nullptr);
        ASSERT_TRUE(store);
        auto context = store->newBackgroundContext();
        Note::init(*context, QStringLiteral("o"), 2, 2, QStringLiteral("other"), QStringLiteral("Plain Text"),
                   QString());
        saveContext(*context);
        store->catchUpWhenIdle();
    }
    const std::string out = disk.path() + "/moved.sqlite";
    const auto stepEnded = [&] {
        store->waitForFollowStep();
        StoreError error;
        store->followFile(&error);
        return error;
    };
    // The file with its log files, as a file manager moves them together.
    const auto move = [](const std::string& from, const std::string& to) {
        for (const char* suffix : {"", "-wal", "-shm"})
            if (std::filesystem::exists(from + suffix)) std::filesystem::rename(from + suffix, to + suffix);
    };
    enum class Then { fileBack, anotherKind };
    for (const Then then : {Then::fileBack, Then::anotherKind}) {
        SCOPED_TRACE(then == Then::fileBack ? "the file back, then moved away again" : "another store at the path");
        move(path, out);
        disk.fill();
        stateDisk.fill();
        StoreError error;
        store->followFile(&error);
        const StoreError failure = stepEnded();
        ASSERT_FALSE(failure.description.empty());
        ASSERT_FALSE(failure.busy()) << failure.description;
        // Tried again: the same words while it runs.
        error = {};
        store->followFile(&error);
        EXPECT_EQ(error.description, failure.description);
        stepEnded();
        disk.release();
        stateDisk.release();
        if (then == Then::fileBack) {
            move(out, path);
            error = {};
            EXPECT_EQ(store->followFile(&error).kind, NoteStoreContainer::FileEvent::None);
            EXPECT_TRUE(error.description.empty()) << error.description;
            move(path, out);
        } else {
            std::filesystem::copy_file(other, path);
        }
        error = {};
        store->followFile(&error);
        EXPECT_TRUE(error.busy()) << error.description;
        EXPECT_TRUE(error.description.starts_with("the notes shown here are being")) << error.description;
        stepEnded();
        store.reset();
        for (const std::string& file : {path, out})
            for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file + suffix);
        openStore();
    }
}

}  // namespace
