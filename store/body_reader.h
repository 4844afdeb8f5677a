#pragma once
#include "store/store_error.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace store_detail {

class Connection;
class Statement;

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
    // What a body that the store holds damaged reads as.
    static constexpr const char* kUnreadableBody =
        "This note could not be read: the part of the note store file that holds it is damaged.";
    static constexpr size_t kResidentBytes = 4 << 20;

    explicit BodyReader(std::shared_ptr<Connection> connection);
    ~BodyReader();
    // *revision: the row's revision at that moment (-1 when deleted).
    // *unreadable: the body is damaged in the store and reads as
    // kUnreadableBody.
    std::optional<QString> read(std::int64_t row, std::int64_t* revision, bool* unreadable = nullptr);

    // `body` (of `bytes`) was just read or used: it becomes the newest.
    // Returns the oldest beyond the bound, no longer listed, for the caller
    // to turn back into faults. Main thread only.
    std::vector<std::shared_ptr<void>> keep(const std::shared_ptr<void>& body, size_t bytes);
    // Called at the start of a listed body's end, on any thread.
    void forget(const void* body);
    size_t residentBytes() const;

private:
    // The body (which may be absent); nothing with *error set on failure.
    std::optional<std::optional<QString>> tryRead(std::int64_t row, std::int64_t* revision, StoreError* error);
    std::shared_ptr<Connection> connection_;
    std::unique_ptr<Statement> select_;
    // Only the bodies read are listed, so a fetched note that is never
    // opened carries nothing for this. Guarded by the mutex: a body may end
    // on the thread that frees old notes.
    struct Entry {
        std::weak_ptr<void> owner;
        const void* body = nullptr;
        size_t bytes = 0;
    };
    mutable std::mutex mutex_;
    std::list<Entry> resident_;  // newest first
    std::unordered_map<const void*, std::list<Entry>::iterator> places_;
    size_t residentBytes_ = 0;
};

}  // namespace store_detail
