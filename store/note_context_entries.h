#pragma once
// What a NoteContext keeps of each note it tracks, and the lister that
// fills it from a fetch; shared by the context's own source files only.
#include "store/note_context.h"
#include "store/note_rows.h"
#include "store/note_writer.h"

#include <cstdint>
#include <memory>
#include <vector>

struct NoteContext::Tracked {
    Tracked() = default;
    // As fetched: the saved values are the note's own.
    Tracked(Note&& fetched, std::int64_t row, std::int64_t seen)
        : note(std::move(fetched)), saved(note), row(row), seen(seen) {}
    Note note;
    store_detail::SavedNote saved;  // the values as last read or written
    std::int64_t row = 0;  // 0 while only inserted here
    // The row's revision as this context last read or wrote it; -1 when
    // unknown. A fetch that finds the row at another one reads it anew.
    std::int64_t seen = -1;
    bool deleted = false;
    // This context wrote the row last, so while it is at `seen` it still
    // holds the body `saved` holds: a long body is patched only then.
    bool writtenHere = false;
};

struct NoteContext::Change {
    Tracked* tracked;
    int columns;  // for updates
};

// Lists the notes of a fetch: a note this context holds comes back as the
// same object.
class NoteContext::Lister final : public store_detail::NoteSink {
public:
    // `fetch`: a fetch done in parts, whose notes are marked as a fetch of
    // their own each time it begins.
    explicit Lister(NoteContext& context, std::uint32_t* fetch = nullptr) : context_(context), fetch_(fetch) {}
    void expect(size_t count) override {
        if (fetch_) *fetch_ = ++context_.fetches_;
        notes.clear();
        notes.reserve(count);
    }
    bool takeHeld(std::int64_t row, std::int64_t revision) override {
        const std::shared_ptr<Tracked>* tracked = context_.held(row);
        if (!tracked) return false;
        // Changed by another process since, and not here: read anew.
        if ((*tracked)->seen != revision && !context_.hasChange(**tracked)) return false;
        list(*tracked);
        return true;
    }
    void take(std::int64_t row, std::int64_t revision, Note&& value) override {
        if (const std::shared_ptr<Tracked>* held = context_.held(row)) {
            Tracked& tracked = **held;
            tracked.note = std::move(value);
            tracked.saved = store_detail::SavedNote(tracked.note);
            tracked.seen = revision;
            tracked.writtenHere = false;
            list(*held);
            return;
        }
        list(context_.adopt(std::move(value), row, revision));
    }
    std::vector<NotePtr> notes;

private:
    void list(const std::shared_ptr<Tracked>& tracked) {
        context_.slotOf(tracked->row)->fetch = context_.fetches_;
        if (!tracked->deleted) notes.push_back(NotePtr(tracked, &tracked->note));
    }
    NoteContext& context_;
    std::uint32_t* fetch_;
};

struct NoteContext::Listing {
    Listing(NoteContext& context, const QString& searchText, store_detail::SearchOverrides overrides)
        : lister(context, &fetch), parts(searchText, std::move(overrides)), searchText(searchText) {}
    Lister lister;
    store_detail::PartsListing parts;
    QString searchText;
    std::uint32_t fetch = 0;
    std::uint64_t shape = 0;
    // Saves made here moved rows under it: the notes are taken in the
    // order's order at the end.
    bool followed = false;
};
