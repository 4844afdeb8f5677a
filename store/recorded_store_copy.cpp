/*
 * Writes a copy under its record's unfinished name, has the record rename it once whole, then
 * links it in at the path, moves it aside, or removes it on destruction. made_ is true while a
 * whole copy is still this object's to remove; linkIn, keepAside and name use record_ unchecked,
 * so make must come first.
 */
#include "store/recorded_store_copy.h"

#include "store/store_file_copy.h"
#include "store/store_files.h"

#include <unistd.h>

#include <cerrno>

namespace store_detail {

RecordedStoreCopy::~RecordedStoreCopy() {
    if (made_) {
        record_->markNotNeeded();
        removeWithLogs(record_->whole());
    }
    if (record_) record_->finish();
}

bool RecordedStoreCopy::make(StoreError* error) {
    if (made_) return true;
    if (!record_) record_.emplace(StoreCopyRecord::begin(at_, folderOf(at_)));
    if (!copyFileBytes(source_, record_->cut(), error)) return false;
    if (!record_->becameWhole({at_ + ".remade-" + record_->tag()})) {
        if (error) *error = fileError("The copy of the note store could not be named", record_->cut(), errno);
        ::unlink(record_->cut().c_str());
        return false;
    }
    made_ = true;
    return true;
}

bool RecordedStoreCopy::linkIn() {
    // link fails when the path is taken, where rename would replace the file there.
    if (::link(name().c_str(), at_.c_str()) != 0) return false;
    syncFolderOf(at_);
    record_->markNotNeeded();
    ::unlink(name().c_str());  // the notes are at the path now
    made_ = false;
    return true;
}

std::optional<std::string> RecordedStoreCopy::keepAside(const std::string& why, bool forNextStart) {
    std::optional<std::string> kept = record_->moveAside(at_, why, forNextStart);
    if (!kept) return kept;
    made_ = false;
    // A copy left for the next start keeps its record unfinished.
    if (!forNextStart) record_->finish();
    record_.reset();
    return kept;
}

StoreFileIdentity RecordedStoreCopy::identity() const {
    StoreFileIdentity made;
    made.remember(name());
    return made;
}

}  // namespace store_detail
