#include "store/store_upkeep.h"
#include "store/store_at_path.h"
#include "store_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/run_sql.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QProcess>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Ms = store_detail::UpkeepWaits::Ms;

// A store an upgrade left work in (its search copies to fold again), and
// the waits its upkeep told, as they come.
class StoreUpkeepTries : public StoreFixture {
protected:
    void SetUp() override {
        {
            auto store = openStore();
            ASSERT_TRUE(store);
            auto context = store->newBackgroundContext();
            for (int n = 0; n < 3; ++n) addNote(*context, QStringLiteral("n%1").arg(n), n);
            saveContext(*context);
        }
        testsupport::runSql(path(), "INSERT INTO note_upkeep(task, after_row) VALUES('fold', 0)");
        StoreError error;
        connection_ = store_detail::openRememberingAt(path(), 5000, &identity_, &error);
        ASSERT_TRUE(connection_) << error.description;
    }

    std::unique_ptr<store_detail::StoreUpkeep> start() {
        store_detail::UpkeepWaits waits;
        waits.first = Ms(0);
        waits.between = Ms(1);
        waits.retry = Ms(1);
        waits.retryAtMost = Ms(8);
        waits.busyWait = 5;
        waits.beforeWait = [this](bool afterFailure, Ms wait) {
            std::lock_guard lock(mutex_);
            if (afterFailure) failureWaits_.push_back(wait);
            told_.notify_all();
        };
        return store_detail::StoreUpkeep::startIfNeeded(*connection_, identity_.storeFile(), std::move(waits));
    }
    // Until the upkeep failed `count` times in a row, or the ceiling.
    bool failed(std::size_t count) {
        std::unique_lock lock(mutex_);
        return told_.wait_for(lock, std::chrono::milliseconds(testsupport::kEventCeilingMs),
                              [&] { return failureWaits_.size() >= count; });
    }
    std::vector<Ms> failureWaits() {
        std::lock_guard lock(mutex_);
        return failureWaits_;
    }
    bool workLeft() const {
        sqlite3* db = nullptr;
        int left = -1;
        if (sqlite3_open(path().c_str(), &db) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 1000);
            sqlite3_exec(
                db, "SELECT count(*) FROM note_upkeep",
                [](void* out, int, char** values, char**) {
                    *static_cast<int*>(out) = std::atoi(values[0]);
                    return 0;
                },
                &left, nullptr);
        }
        sqlite3_close(db);
        return left != 0;
    }

    std::unique_ptr<store_detail::Connection> connection_;
    store_detail::StoreFileIdentity identity_;
    std::mutex mutex_;
    std::condition_variable told_;
    std::vector<Ms> failureWaits_;
};

// A moment in which the upkeep cannot open the store or write it is not
// its end: it tries again later, each wait after a failure longer than the
// last up to a bound (never a busy loop), and finishes its work once the
// moment has passed.
TEST_F(StoreUpkeepTries, AMomentThatFailsItIsWaitedOutNeverTheEnd) {
    const struct Row {
        const char* what;
        std::size_t failures;  // seen before the moment ends
        std::function<void()> begin, end;
    } rows[] = {
        {"the file moved away and back (a file manager's undo) across its first "
         "opening",
         1, [&] { fs::rename(path(), dir_.file("moved.sqlite")); },
         [&] { fs::rename(dir_.file("moved.sqlite"), path()); }},
        // Past any count of tries a lock held for long would use up.
        {"another program holding the store's write lock across its first steps", 30, [] {}, [] {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (&row != rows) {
            SetUp();
            std::lock_guard lock(mutex_);
            failureWaits_.clear();
        }
        QProcess other;
        if (row.failures > 1) {
            other.start(QStringLiteral("sqlite3"), {QString::fromStdString(path())});
            ASSERT_TRUE(other.waitForStarted());
            other.write("BEGIN IMMEDIATE; SELECT 'held';\n");
            ASSERT_TRUE(other.waitForReadyRead(testsupport::kEventCeilingMs));
        }
        row.begin();
        const std::unique_ptr<store_detail::StoreUpkeep> upkeep = start();
        ASSERT_TRUE(upkeep);
        ASSERT_TRUE(failed(row.failures)) << "the upkeep gave up";
        EXPECT_TRUE(workLeft());
        row.end();
        if (row.failures > 1) {
            other.write("COMMIT;\n.quit\n");
            ASSERT_TRUE(other.waitForFinished(testsupport::kEventCeilingMs));
        }
        ASSERT_EVENTUALLY(!workLeft());

        const std::vector<Ms> waits = failureWaits();
        EXPECT_EQ(waits.front(), Ms(1));
        for (std::size_t n = 1; n < waits.size(); ++n)
            EXPECT_EQ(waits[n], std::min(waits[n - 1] * 2, Ms(8))) << "wait " << n;
        connection_.reset();
    }
}

}  // namespace
