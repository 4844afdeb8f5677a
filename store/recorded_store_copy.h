#pragma once
#include "store/store_copy_record.h"
#include "store/store_error.h"
#include "store/store_file_identity.h"

#include <optional>
#include <string>

namespace store_detail {

// A copy of the open store beside `at`, under a record the next start
// finds (store/store_copy_record.h): made once per step, written under a
// name no start takes and renamed to "<at>.remade-<tag>" once on the disk,
// and left behind only by a run that is killed, for the next start to
// merge (whole) or salvage (cut short).
class RecordedStoreCopy {
public:
    // `source`: the open file, everything in it, readable by this name.
    RecordedStoreCopy(std::string source, std::string at) : source_(std::move(source)), at_(std::move(at)) {}
    ~RecordedStoreCopy();
    RecordedStoreCopy(const RecordedStoreCopy&) = delete;
    RecordedStoreCopy& operator=(const RecordedStoreCopy&) = delete;

    bool make(StoreError* error);
    // Links the copy in at `at` while nothing is there; false with errno.
    bool linkIn();
    bool made() const { return made_; }
    // Kept under a name that says what it holds; with `forNextStart`, the
    // next start still merges it.
    std::optional<std::string> keepAside(const std::string& why, bool forNextStart = false);
    const std::string& name() const { return record_->whole(); }
    const std::string& at() const { return at_; }
    StoreFileIdentity identity() const;

private:
    std::string source_;
    std::string at_;
    std::optional<StoreCopyRecord> record_;
    bool made_ = false;
};

}  // namespace store_detail
