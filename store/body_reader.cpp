#include "store/body_reader.h"

#include "platform/fatal.h"
#include "store/body_chunks.h"
#include "store/sqlite_db.h"

namespace store_detail {

BodyReader::BodyReader(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

BodyReader::~BodyReader() = default;

std::optional<QString> BodyReader::read(std::int64_t row, std::int64_t* revision) {
    *revision = -1;
    StoreError error;
    // The row and its chunks as one state of the file.
    ReadTransaction transaction(*connection_, &error);
    Statement* select = transaction.ok() ? reusedStatement(*connection_, select_, "SELECT body, revision FROM note WHERE row = ?1", &error)
                                         : nullptr;
    if (select) {
        select->bind(1, row);
        if (select->step(&error)) {
            std::optional<QString> body = select->text(0);
            *revision = select->integer(1);
            select->reset();
            if (body || readChunks(*connection_, row, &body, &error)) return body;
        } else if (error.description.empty()) {
            return std::nullopt;  // deleted meanwhile
        }
    }
    platform::fatalError("Failed to fetch notes: " + error.description + " " + error.userInfo);
}

}  // namespace store_detail
