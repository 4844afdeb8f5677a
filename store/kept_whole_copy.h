#pragma once
#include "store/store_copy_record.h"
#include "store/store_error.h"

#include <functional>
#include <optional>
#include <string>

namespace store_detail {

// A whole copy of the open store kept where the next start merges it, for
// as long as the store cannot be written at its path: made as soon as that
// is known (a crash, SIGKILL or an X server that goes first then loses
// nothing of it), and let go of once the store is at its path again.
class KeptWholeCopy {
public:
    // Writes the copy's bytes to the name it is given, on the disk before
    // it returns; nothing left there on failure.
    using Write = std::function<bool(const std::string& to, StoreError* error)>;
    // Kept as "<name> (kept while it could not be written <date time>)" in
    // the first of storeCopyFolders(storePath) that takes it, under a record
    // (store/store_copy_record.h). Where it is; nothing (*error set) when no
    // folder took it.
    static std::optional<KeptWholeCopy> keep(const std::string& storePath, const Write& write, StoreError* error);
    KeptWholeCopy(KeptWholeCopy&&) noexcept = default;
    KeptWholeCopy& operator=(KeptWholeCopy&&) noexcept = default;

    const std::string& path() const { return record_.whole(); }
    // The notes are at the store's path again: the copy goes.
    void letGo();
    // Not let go of (the run ends): the next start merges it.
    ~KeptWholeCopy() = default;

private:
    explicit KeptWholeCopy(StoreCopyRecord record) : record_(std::move(record)) {}
    StoreCopyRecord record_;
};

constexpr const char* kKeptWhileAway = "kept while it could not be written";

}  // namespace store_detail
