#pragma once
#include "store/store_error.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

namespace store_detail {

class Connection;
class Statement;

class ResidentBody;

struct ResidentEntry {
    std::weak_ptr<ResidentBody> owner;
    // Valid while listed: a body unlists itself before it ends.
    ResidentBody* body = nullptr;
    size_t bytes = 0;
};

// A body read from the store and held in memory until it is dropped again
// (it is read anew when next asked for).
class ResidentBody {
public:
    virtual ~ResidentBody() = default;
    virtual void drop() = 0;

private:
    friend class BodyReader;
    // Its place among the bodies read, while it holds one; guarded by the
    // reader's mutex (a body may end on the thread that frees old notes).
    std::optional<std::list<ResidentEntry>::iterator> place_;
};

// Reads single bodies for notes fetched without them. A body is read as it
// is in the store at that moment, which is newer than the note's other
// fields when another process changed the note since the fetch; a note
// deleted since reads as having no body. A read waits while another
// process holds the whole file; any other failure ends the program, as a
// failing fetch does.
//
// The bodies read stay in memory as long as they are among the most
// recently used ones that fit kResidentBytes (the newest always stays);
// older ones are dropped, so a session that opens many long notes, or
// reads every note once, holds no more than that.
class BodyReader {
public:
    static constexpr size_t kResidentBytes = 8 << 20;

    explicit BodyReader(std::shared_ptr<Connection> connection);
    ~BodyReader();
    // *revision: the row's revision at that moment (-1 when deleted).
    std::optional<QString> read(std::int64_t row, std::int64_t* revision);

    // `body` (of `bytes`) was just read or used: it becomes the newest, and
    // the oldest beyond the bound are dropped. Main thread only.
    void touch(const std::shared_ptr<ResidentBody>& body, size_t bytes);
    // Called by a body that is dropped, and at the start of its end.
    void forget(ResidentBody& body);
    size_t residentBytes() const;

private:
    // The body (which may be absent); nothing with *error set on failure.
    std::optional<std::optional<QString>> tryRead(std::int64_t row, std::int64_t* revision, StoreError* error);
    std::shared_ptr<Connection> connection_;
    std::unique_ptr<Statement> select_;
    mutable std::mutex mutex_;
    std::list<ResidentEntry> resident_;  // newest first
    size_t residentBytes_ = 0;
};

}  // namespace store_detail
