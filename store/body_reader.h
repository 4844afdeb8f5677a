#pragma once
#include "store/store_error.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace store_detail {

class Connection;
class Statement;

// Reads single bodies for notes fetched without them. A body is read as it
// is in the store at that moment, which is newer than the note's other
// fields when another process changed the note since the fetch; a note
// deleted since reads as having no body. A read waits while another
// process holds the whole file; any other failure ends the program, as a
// failing fetch does.
class BodyReader {
public:
    explicit BodyReader(std::shared_ptr<Connection> connection);
    ~BodyReader();
    // *revision: the row's revision at that moment (-1 when deleted).
    std::optional<QString> read(std::int64_t row, std::int64_t* revision);

private:
    // The body (which may be absent); nothing with *error set on failure.
    std::optional<std::optional<QString>> tryRead(std::int64_t row, std::int64_t* revision, StoreError* error);
    std::shared_ptr<Connection> connection_;
    std::unique_ptr<Statement> select_;
};

}  // namespace store_detail
