#include "store/body_reader.h"

#include "platform/fatal.h"
#include "platform/log.h"
#include "store/body_chunks.h"
#include "store/sqlite_db.h"

namespace store_detail {

BodyReader::BodyReader(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

BodyReader::~BodyReader() = default;

std::optional<QString> BodyReader::read(std::int64_t row, std::int64_t* revision) {
    bool told = false;
    while (true) {
        *revision = -1;
        StoreError error;
        if (std::optional<std::optional<QString>> body = tryRead(row, revision, &error)) return *body;
        // Reading waits only for a process that holds the whole file: the
        // body is needed now, and that hold ends.
        if (!error.busy)
            platform::fatalError("Failed to fetch notes: " + error.description + " " + error.userInfo);
        if (!told) platform::systemLog("The note store is held by another process; waiting to read a note.");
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

}  // namespace store_detail
