// The context after its file changed under it: another file in its place,
// or the same one that lost the last saves made here.
#include "store/note_context.h"

#include "store/note_context_entries.h"
#include "store/note_writer.h"
#include "store/sqlite_db.h"

#include <algorithm>

void NoteContext::keepChangedBodies(const Note* keptOpen) {
    for (const auto& tracked : tracked_)
        if ((hasChange(*tracked) || &tracked->note == keptOpen) && tracked->note.body.isFault())
            tracked->note.body = NoteBody(tracked->note.body.value());
}

bool NoteContext::moveToNewFile(StoreError* error, const Note* keptOpen) {
    std::vector<std::shared_ptr<Tracked>> kept;
    std::vector<Tracked*> changed;
    for (const auto& tracked : tracked_) {
        const bool open = &tracked->note == keptOpen && !tracked->deleted;
        if (!hasChange(*tracked) && !open) continue;
        std::int64_t row = 0, revision = -1;
        std::optional<double> stored;
        if (tracked->note.id && !findById(*tracked->note.id, &row, &revision, error, &stored)) return false;
        if (tracked->deleted && row == 0) continue;  // nothing to delete there
        if (!hasChange(*tracked)) {
            // The note being edited, saved already: the file's own copy is
            // kept when it is as new, else what the window shows is written.
            if (row != 0 && stored && (!tracked->note.modifiedAt || *stored >= *tracked->note.modifiedAt)) continue;
        }
        tracked->row = row;
        tracked->seen = -1;
        tracked->writtenHere = false;
        // Nothing of the note is known to be in that file: every field is written.
        tracked->saved = store_detail::SavedNote();
        kept.push_back(tracked);
        changed.push_back(tracked.get());
    }
    tracked_ = std::move(kept);
    unsaved_.clear();
    for (Tracked* tracked : changed) markUnsaved(tracked);
    std::fill(slots_.begin(), slots_.end(), Slot());
    reindex();
    return true;
}

bool NoteContext::relistLostWrites(StoreError* error) {
    store_detail::Statement select(*connection_, "SELECT revision FROM note WHERE row = ?1", error);
    if (!select.ok()) return false;
    for (const auto& tracked : tracked_) {
        if (tracked->row == 0 || !tracked->writtenHere || tracked->deleted) continue;
        select.reset();
        select.bind(1, tracked->row);
        StoreError failure;
        const bool found = select.step(&failure);
        if (!failure.description.empty()) {
            if (error) *error = failure;
            return false;
        }
        // Revisions only grow: a lower one is the file from before that write.
        if (found && select.integer(0) >= tracked->seen) continue;
        if (!found) tracked->row = 0;
        relist(*tracked);
    }
    reindex();
    return true;
}

void NoteContext::rewriteLastSave() {
    for (const auto& tracked : tracked_)
        if (!tracked->deleted && std::find(lastSaved_.begin(), lastSaved_.end(), tracked.get()) != lastSaved_.end())
            relist(*tracked);
    lastSaved_.clear();
}

void NoteContext::relist(Tracked& tracked) {
    // Nothing of the note is known to be in the file: every field is written.
    tracked.seen = -1;
    tracked.writtenHere = false;
    tracked.saved = store_detail::SavedNote();
    markUnsaved(&tracked);
}
