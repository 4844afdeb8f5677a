/*
 * Works through the tasks listed in note_upkeep on a thread of its own, in short transactions.
 * startIfNeeded makes the object only when work is listed; run() then opens a connection, does one
 * step at a time and pauses between steps. Each step resumes after the row recorded by the one
 * before and saves its new position in the same transaction as its rows, so an interrupted step is
 * simply done again. The mutex guards only stopping_, which the destructor sets to cut a pause
 * short.
 */
#include "store/store_upkeep.h"

#include "store/body_chunks.h"
#include "store/body_lines.h"
#include "store/note_writer.h"
#include "store/sqlite_db.h"
#include "store/store_at_path.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace store_detail {
namespace {

using Clock = std::chrono::steady_clock;
// What one step may take: the longest a save waits for the upkeep.
constexpr auto kStepTime = std::chrono::milliseconds(15);

// Runs `each` on the rows the query yields until one step's time is up;
// `last` follows the rows done, so the next step goes on from there.
template <typename Each>
bool forRowsWithinStep(Statement& query, std::int64_t* last, StoreError* error, Each each) {
    const auto started = Clock::now();
    StoreError stepError;
    while (Clock::now() - started < kStepTime && query.step(&stepError)) {
        const std::int64_t row = query.integer(0);
        // *last stays at the last row that succeeded, but the callers give up the whole
        // transaction on false, so nothing of the step is recorded.
        if (!each(row)) return false;
        *last = row;
    }
    // The loop ends alike on time up, no more rows and a query error; only the error's text tells
    // the last one apart.
    if (error && !stepError.description.empty()) *error = stepError;
    return stepError.description.empty();
}

bool fillLines(Connection& connection, std::int64_t after, std::int64_t* last, StoreError* error) {
    // Rows written since the upgrade have their lines already; the others
    // are worked out of the body (a chunked body always has them).
    Statement query(connection, "SELECT row FROM note WHERE row > ?1 ORDER BY row LIMIT 512", error);
    // For a row that has its lines this changes nothing, yet the row still counts as done and
    // moves the position on.
    Statement fill(connection, "UPDATE note SET lines = quill_body_lines(body) WHERE row = ?1 AND lines IS NULL", error);
    if (!query.ok() || !fill.ok()) return false;
    query.bind(1, after);
    return forRowsWithinStep(query, last, error, [&](std::int64_t row) {
        fill.reset();
        fill.bind(1, row);
        return fill.run(error);
    });
}

bool refold(Connection& connection, std::int64_t after, std::int64_t* last, StoreError* error) {
    Statement query(connection, "SELECT row, title, body FROM note WHERE row > ?1 ORDER BY row LIMIT 512", error);
    Statement write(connection, "INSERT OR REPLACE INTO note_search(row, title, body) VALUES(?1, ?2, ?3)", error);
    if (!query.ok() || !write.ok()) return false;
    query.bind(1, after);
    return forRowsWithinStep(query, last, error, [&](std::int64_t row) {
        std::optional<QString> body = query.text(2);
        // A row without a body of its own has it in chunks, and these must be joined before
        // folding.
        if (!body && !readChunks(connection, row, &body, error)) return false;
        write.reset();
        write.bind(1, row);
        foldTexts(query.text(1), body).bind(write, 2);
        return write.run(error);
    });
}

}  // namespace

// The return value says whether to go on, *failed whether to wait longer first. It is set at the
// start, so that an early return counts as a failure unless it says otherwise.
bool runUpkeepStep(Connection& connection, bool* failed) {
    *failed = true;
    StoreError error;
    Transaction transaction(connection, &error);
    if (!transaction.ok()) return true;
    Statement task(connection, "SELECT task, after_row FROM note_upkeep WHERE task <> ?1 ORDER BY task LIMIT 1",
                   &error);
    if (!task.ok()) return false;
    task.bind(1, std::optional<QString>(QString::fromLatin1(kReclaimPagesTask)));
    if (!task.step(&error)) {
        *failed = !error.description.empty();
        return false;
    }
    const QString name = task.text(0).value_or(QString());
    const std::int64_t after = task.integer(1);
    // Ends the read of note_upkeep before its row is updated or deleted below.
    task.reset();
    // With rows 1 to 600 and time enough, the first step records 512, the second 600; the third
    // finds no row, last stays equal to after, and the task is deleted.
    std::int64_t last = after;
    if (name == QLatin1String("lines")) {
        if (!fillLines(connection, after, &last, &error)) return true;
    } else if (name == QLatin1String("fold")) {
        if (!refold(connection, after, &last, &error)) return true;
    }
    // Past the last row (or a task this version does not know): done.
    Statement record(connection,
                     last == after ? "DELETE FROM note_upkeep WHERE task = ?1"
                                   : "UPDATE note_upkeep SET after_row = ?2 WHERE task = ?1",
                     &error);
    if (!record.ok()) return true;
    record.bind(1, std::optional<QString>(name));
    // The DELETE has no ?2 to bind.
    if (last != after) record.bind(2, last);
    if (!record.run(&error) || !transaction.commit(&error)) return true;
    *failed = false;
    return true;
}

std::unique_ptr<StoreUpkeep> StoreUpkeep::startIfNeeded(Connection& connection, const FileId& file,
                                                       UpkeepWaits waits) {
    StoreError error;
    Statement query(connection, "SELECT count(*) FROM note_upkeep WHERE task <> ?1", &error);
    if (!query.ok()) return nullptr;
    query.bind(1, std::optional<QString>(QString::fromLatin1(kReclaimPagesTask)));
    if (!query.step(&error) || query.integer(0) == 0) return nullptr;
    return std::unique_ptr<StoreUpkeep>(new StoreUpkeep(connection.path(), file, std::move(waits)));
}

StoreUpkeep::StoreUpkeep(std::string path, const FileId& file, UpkeepWaits waits)
    : path_(std::move(path)), file_(file), waits_(std::move(waits)) {
    // Started in the body, once all the members run() uses are built.
    thread_ = std::thread([this] { run(); });
}

StoreUpkeep::~StoreUpkeep() {
    {
        // Set under the mutex, so that pause() cannot miss it between its check and its sleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

bool StoreUpkeep::pause(UpkeepWaits::Ms wait) {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, wait, [this] { return stopping_; });
}

std::unique_ptr<Connection> StoreUpkeep::open() const {
    StoreError error;
    OpenRule how;
    how.expected = &file_;
    how.prepare = false;
    how.busyWait = waits_.busyWait;
    std::unique_ptr<Connection> own = openStoreAt(path_, how, nullptr, &error);
    // SQLite functions belong to one connection, so the one fillLines calls is needed on this
    // connection too.
    if (!own || !registerBodyLinesFunction(own->handle())) return nullptr;
    return own;
}

void StoreUpkeep::run() {
    if (!pause(waits_.first)) return;
    std::unique_ptr<Connection> own;
    UpkeepWaits::Ms retry = waits_.retry;
    for (;;) {
        bool failed = false;
        if (!own) {
            // Opened again once the moment that failed it has passed.
            own = open();
            failed = !own;
        } else if (!runUpkeepStep(*own, &failed)) {
            return;  // nothing left
        }
        UpkeepWaits::Ms wait = waits_.between;
        if (failed) {
            wait = retry;
            // By default the waits after failures in a row are 500, 1000, 2000 and so on to 32000
            // ms, then 60000; one success starts them at 500 again.
            retry = std::min(retry * 2, waits_.retryAtMost);
        } else {
            retry = waits_.retry;
        }
        if (waits_.beforeWait) waits_.beforeWait(failed, wait);
        if (!pause(wait)) return;
    }
}

}  // namespace store_detail
