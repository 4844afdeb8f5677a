// The context's saves: its changes found, written in one transaction, and
// the order read ahead (and a listing in parts) carried over its commit.
#include "store/note_context.h"

#include "store/note_context_entries.h"
#include "store/note_rows.h"
#include "store/note_text_cache.h"
#include "store/note_writer.h"
#include "store/sqlite_db.h"

#include <algorithm>

bool NoteContext::save(StoreError* error) {
    std::vector<Tracked*> candidates;
    candidates.reserve(tracked_.size());
    for (const auto& tracked : tracked_) candidates.push_back(tracked.get());
    return saveChanges(candidates, error);
}

std::optional<bool> NoteContext::saveUnlessStored(StoreError* error) {
    unlessStored_ = true;
    const bool saved = save(error);
    unlessStored_ = false;
    if (!saved) return std::nullopt;
    return foundStored_ == 0;
}

bool NoteContext::save(const NotePtr& note, StoreError* error) {
    if (Tracked* tracked = entryOf(note.get())) return saveChanges({tracked}, error);
    return true;
}

bool NoteContext::saveUnsaved(StoreError* error) {
    const std::vector<Tracked*> candidates = unsaved_;
    return saveChanges(candidates, error);
}

std::vector<NoteContext::Change> NoteContext::changesOf(const std::vector<Tracked*>& candidates) const {
    std::vector<Change> changes;
    for (Tracked* tracked : candidates) {
        if (tracked->row == 0) {
            if (!tracked->deleted) changes.push_back({tracked, 0});
        } else if (tracked->deleted) {
            changes.push_back({tracked, 0});
        } else if (const int columns = store_detail::changedColumns(tracked->saved, tracked->note)) {
            changes.push_back({tracked, columns});
        }
    }
    return changes;
}

void NoteContext::holdBack(const NotePtr& note) {
    std::vector<Tracked*> candidates;
    for (const auto& tracked : tracked_)
        if (!note || &tracked->note == note.get()) candidates.push_back(tracked.get());
    for (const Change& change : changesOf(candidates)) markUnsaved(change.tracked);
}

bool NoteContext::saveChanges(const std::vector<Tracked*>& candidates, StoreError* error) {
    // One pass finds the work; a context without changes never opens a
    // transaction.
    const std::vector<Change> changes = changesOf(candidates);
    const auto settled = [this](const Tracked* tracked) {
        std::erase(unsaved_, tracked);
    };
    if (changes.empty()) {
        if (!unsaved_.empty())
            for (Tracked* tracked : candidates) settled(tracked);
        return true;
    }
    // Row numbers of new notes, and of notes stored again, take effect only
    // once the commit holds.
    std::vector<std::int64_t> rows(changes.size(), 0);
    std::vector<std::int64_t> revisions(changes.size(), 0);  // a new row starts at 0
    std::pair<std::optional<unsigned>, std::optional<unsigned>> versions;
    if (!writeChanges(changes, rows, revisions, error, &versions)) {
        // Nothing was written: the changes stay pending, to be written again.
        for (const Change& change : changes)
            if (std::find(unsaved_.begin(), unsaved_.end(), change.tracked) == unsaved_.end())
                unsaved_.push_back(change.tracked);
        return false;
    }

    const std::optional<std::vector<store_detail::NoteOrder::Row>> inPlace =
        versions.first && versions.second ? updatedInPlace(changes, rows, revisions) : std::nullopt;
    bool moved = false;
    lastSaved_.clear();
    for (size_t i = 0; i < changes.size(); ++i) {
        Tracked& tracked = *changes[i].tracked;
        settled(&tracked);
        if (!tracked.deleted) lastSaved_.push_back(&tracked);
        moved = moved || tracked.deleted || (rows[i] != 0 && rows[i] != tracked.row);
        if (rows[i] != 0) tracked.row = rows[i];
        tracked.seen = revisions[i];
        tracked.writtenHere = true;
        tracked.saved = store_detail::SavedNote(tracked.note);
    }
    if (inPlace) followOwnWrite(*versions.first, *versions.second, *inPlace, changes);
    if (moved) {
        std::erase_if(tracked_, [](const std::shared_ptr<Tracked>& tracked) { return tracked->deleted; });
        reindex();
    }
    return true;
}

bool NoteContext::writeChanges(const std::vector<Change>& changes, std::vector<std::int64_t>& rows,
                               std::vector<std::int64_t>& revisions, StoreError* error,
                               std::pair<std::optional<unsigned>, std::optional<unsigned>>* versions) {
    std::vector<store_detail::FoldedTexts> folded(changes.size());
    for (size_t i = 0; i < changes.size(); ++i)
        if (const Note& note = changes[i].tracked->note; changes[i].tracked->row == 0)
            folded[i] = store_detail::foldNewTexts(note.title, note.body);

    foundStored_ = 0;
    store_detail::Transaction transaction(*connection_, error);
    if (!transaction.ok()) return false;
    store_detail::NoteWriter writer(*connection_);
    for (size_t i = 0; i < changes.size(); ++i) {
        Tracked& tracked = *changes[i].tracked;
        if (tracked.row == 0) {
            if (unlessStored_ && tracked.note.id) {
                if (!findById(*tracked.note.id, &rows[i], &revisions[i], error)) return false;
                if (rows[i] != 0) {
                    ++foundStored_;
                    continue;
                }
            }
            if (!writer.insert(tracked.note, folded[i], &rows[i], error)) return false;
        } else if (tracked.deleted) {
            if (!writer.remove(tracked.row, error)) return false;
        } else {
            // What this context last wrote, else what it read the body at.
            revisions[i] = tracked.writtenHere && tracked.seen >= 0 ? tracked.seen : tracked.saved.body().readAtRevision();
            rows[i] = tracked.row;
            if (!writer.update(&rows[i], tracked.note, tracked.saved.body(), changes[i].columns, &revisions[i], error))
                return false;
        }
    }
    // The state it was written over (read by now), and the one its commit
    // made: an order or listing of the first follows it to the second.
    const std::optional<unsigned> before = store_detail::dataVersion(*connection_);
    if (!transaction.commit(error)) return false;
    *versions = {before, store_detail::dataVersion(*connection_)};
    return true;
}

std::optional<std::vector<store_detail::NoteOrder::Row>> NoteContext::updatedInPlace(
    const std::vector<Change>& changes, const std::vector<std::int64_t>& rows,
    const std::vector<std::int64_t>& revisions) const {
    std::vector<store_detail::NoteOrder::Row> written;
    for (size_t i = 0; i < changes.size(); ++i) {
        const Tracked& tracked = *changes[i].tracked;
        // Rows added, removed or stored anew move the list in ways the order
        // does not follow: it is walked again.
        if (tracked.deleted || changes[i].columns == 0 || rows[i] != tracked.row || revisions[i] < 0)
            return std::nullopt;
        written.push_back({tracked.row, revisions[i], store_detail::NoteOrder::fromDate(tracked.note.createdAt),
                           store_detail::NoteOrder::fromDate(tracked.note.modifiedAt), tracked.note.pinned ? 1 : 0});
    }
    return written;
}

void NoteContext::followOwnWrite(unsigned before, unsigned after,
                                 const std::vector<store_detail::NoteOrder::Row>& written,
                                 const std::vector<Change>& changes) {
    const bool listed = listing_ && listing_->parts.version == before;
    std::vector<store_detail::NoteOrder::Move> moves;
    if (!cache_->order().follow(before, after, written, &moves) || !listed) return;
    store_detail::PartsListing& parts = listing_->parts;
    parts.version = after;
    listing_->followed = true;
    for (const store_detail::NoteOrder::Move& move : moves) {
        // The rows before `next` are the ones listed: one that moved across
        // it is listed (again) or taken in at the end.
        if (move.from < parts.next && move.to >= parts.next)
            --parts.next;
        else if (move.from >= parts.next && move.to < parts.next)
            ++parts.next;
    }
    if (!parts.matching) return;
    for (size_t i = 0; i < changes.size(); ++i) {
        const Note& note = changes[i].tracked->note;
        const std::int64_t row = changes[i].tracked->row;
        const bool match = parts.matching->matches(note.title, note.body.value());
        parts.overrides[row] = match;
        if (parts.matched || row <= parts.matching->readUpTo()) parts.matching->set(row, match);
    }
}
