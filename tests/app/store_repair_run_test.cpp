// The repair of damaged data made from the notes runs once per fault: a
// store where it finds nothing to remake is not checked again (every page
// read) at each failed save, only once a save went through.
#include "app/notes/store_repair_run.h"
#include "store/note_store_container.h"
#include "tests/support/eventually.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

TEST(StoreRepairRun, AStoreWithNothingToRemakeIsCheckedAgainOnlyAfterASaveWentThrough) {
    const testsupport::TempDir dir;
    const std::unique_ptr<NoteStoreContainer> store = NoteStoreContainer::open(dir.file("notes.sqlite"), nullptr);
    ASSERT_TRUE(store);
    StoreRepairRun run(*store);
    int started = 0;
    std::optional<StoreRepairRun::Ended> ended;
    run.onStarted = [&] { ++started; };
    run.onEnded = [&](const StoreRepairRun::Ended& end) { ended = end; };
    StoreError damaged;
    damaged.fault = StoreFault::Damaged;
    StoreError busy;
    busy.fault = StoreFault::Busy;

    EXPECT_FALSE(run.startFor(busy));
    ASSERT_TRUE(run.startFor(damaged));
    EXPECT_TRUE(run.runs());
    EXPECT_TRUE(run.startFor(damaged));  // the repair under way answers
    EXPECT_EQ(started, 1);
    ASSERT_EVENTUALLY(ended.has_value());
    EXPECT_FALSE(run.runs());
    EXPECT_TRUE(ended->notice.isEmpty()) << ended->notice.toStdString();
    EXPECT_FALSE(ended->busy);

    EXPECT_FALSE(run.startFor(damaged));
    EXPECT_EQ(started, 1);
    run.saveWentThrough();
    ended.reset();
    ASSERT_TRUE(run.startFor(damaged));
    EXPECT_EQ(started, 2);
    ASSERT_EVENTUALLY(ended.has_value());
}
