#include "store/body_reader.h"

#include "platform/fatal.h"
#include "store/sqlite_db.h"

namespace store_detail {

BodyReader::BodyReader(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

BodyReader::~BodyReader() = default;

std::optional<QString> BodyReader::read(std::int64_t row) {
    StoreError error;
    if (!select_) select_ = std::make_unique<Statement>(*connection_, "SELECT body FROM note WHERE row = ?1", &error);
    if (select_->ok()) {
        select_->reset();
        select_->bind(1, row);
        if (select_->step(&error)) {
            std::optional<QString> body = select_->text(0);
            select_->reset();
            return body;
        }
        if (error.description.empty()) return std::nullopt;  // deleted meanwhile
    }
    platform::fatalError("Failed to fetch notes: " + error.description + " " + error.userInfo);
}

}  // namespace store_detail
