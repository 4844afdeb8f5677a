#include "store/body_reader.h"

#include "platform/fatal.h"
#include "platform/log.h"
#include "store/body_chunks.h"
#include "store/sqlite_db.h"
#include "store/store_fault.h"

#include <vector>

namespace store_detail {

BodyReader::BodyReader(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

BodyReader::~BodyReader() = default;

std::optional<QString> BodyReader::read(std::int64_t row, std::int64_t* revision, bool* unreadable) {
    bool told = false;
    if (unreadable) *unreadable = false;
    while (true) {
        *revision = -1;
        StoreError error;
        if (std::optional<std::optional<QString>> body = tryRead(row, revision, &error)) return *body;
        // Reading waits only for a process that holds the whole file: the
        // body is needed now, and that hold ends.
        if (isDamage(error)) {
            // Only this note is lost: the others, and saving, go on. The
            // next change writes the body whole.
            platform::logWarning("The note in row " + std::to_string(row) + " could not be read: " + error.description +
                                 " " + error.userInfo);
            if (unreadable) *unreadable = true;
            return QString::fromLatin1(kUnreadableBody);
        }
        if (!error.busy())
            platform::fatalError("Failed to fetch notes: " + error.description + " " + error.userInfo);
        if (!told) platform::logInfo("The note store is held by another process; waiting to read a note.");
        told = true;
    }
}

std::optional<std::optional<QString>> BodyReader::tryRead(std::int64_t row, std::int64_t* revision,
                                                          StoreError* error) {
    // The row and its chunks as one state of the file.
    ReadTransaction transaction(*connection_, error);
    Statement* select = transaction.ok() ? reusedStatement(*connection_, select_, "SELECT body, revision FROM note WHERE row = ?1", error)
                                         : nullptr;
    if (!select) return std::nullopt;
    select->bind(1, row);
    if (!select->step(error)) {
        if (!error->description.empty()) return std::nullopt;
        return std::optional<QString>();  // deleted meanwhile
    }
    std::optional<QString> body = select->text(0);
    *revision = select->integer(1);
    select->reset();
    bool sound = true;
    if (!body && !readChunks(*connection_, row, &body, error, &sound)) return std::nullopt;
    // Not known to be as written: the next change writes it whole.
    if (!sound) *revision = -1;
    return body;
}

std::vector<std::shared_ptr<void>> BodyReader::keep(const std::shared_ptr<void>& body, size_t bytes) {
    std::vector<std::shared_ptr<void>> dropped;
    std::lock_guard lock(mutex_);
    if (const auto place = places_.find(body.get()); place != places_.end()) {
        resident_.splice(resident_.begin(), resident_, place->second);
    } else {
        resident_.push_front({body, body.get(), bytes});
        places_.emplace(body.get(), resident_.begin());
        residentBytes_ += bytes;
    }
    while (residentBytes_ > kResidentBytes && resident_.size() > 1) {
        const Entry& oldest = resident_.back();
        residentBytes_ -= oldest.bytes;
        places_.erase(oldest.body);
        // One that is ending (no owner left) frees its value itself.
        if (std::shared_ptr<void> owner = oldest.owner.lock()) dropped.push_back(std::move(owner));
        resident_.pop_back();
    }
    // The caller lets go of them outside the lock: the last reference to a
    // body may go there, and its end takes the lock.
    return dropped;
}

void BodyReader::forget(const void* body) {
    std::lock_guard lock(mutex_);
    const auto place = places_.find(body);
    if (place == places_.end()) return;
    residentBytes_ -= place->second->bytes;
    resident_.erase(place->second);
    places_.erase(place);
}

size_t BodyReader::residentBytes() const {
    std::lock_guard lock(mutex_);
    return residentBytes_;
}

}  // namespace store_detail
