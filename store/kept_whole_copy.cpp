/*
 * Tries the copy folders in order until one holds a complete copy. In each, the record begins
 * first, the bytes go to its cut name, and only then do they get a lasting name; a failure along
 * the way finishes the record and moves on.
 */
#include "store/kept_whole_copy.h"

#include "platform/paths.h"
#include "store/kept_aside_file.h"
#include "store/left_store_copies.h"
#include "store/store_files.h"

#include <cerrno>
#include <unistd.h>

namespace store_detail {

std::optional<KeptWholeCopy> KeptWholeCopy::keep(const std::string& storePath, const Write& write,
                                                 StoreError* error) {
    const std::string name = storePath.substr(storePath.rfind('/') + 1);
    StoreError failure;
    for (const std::string& folder : storeCopyFolders(storePath)) {
        if (!isFolder(folder) && !platform::makePath(folder)) {
            failure = fileError("The folder for a copy of the note store could not be made", folder, errno);
            continue;
        }
        StoreCopyRecord record = StoreCopyRecord::begin(storePath, folder);
        if (!write(record.cut(), &failure)) {
            record.finish();
            continue;
        }
        if (!record.becameWhole(freeNames(folder + "/" + name, kKeptWhileAway, 10))) {
            // Built before the unlink, which may overwrite errno.
            failure = fileError("A copy of the note store could not be named", record.cut(), errno);
            ::unlink(record.cut().c_str());
            record.finish();
            continue;
        }
        return KeptWholeCopy(std::move(record));
    }
    // Only the last folder's failure is told.
    if (error) *error = failure;
    return std::nullopt;
}

void KeptWholeCopy::letGo() {
    if (!record_.whole().empty()) {
        // Marked before the removal: a run killed between the two leaves a record that already
        // says so.
        record_.markNotNeeded();
        removeWithLogs(record_.whole());
    }
    record_.finish();
}

}  // namespace store_detail
