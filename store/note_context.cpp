#include "store/note_context.h"

#include "store/note_rows.h"
#include "store/note_writer.h"
#include "store/note_text_cache.h"
#include "store/search_copies.h"
#include "store/sqlite_db.h"

#include <algorithm>
#include <unordered_map>

using store_detail::Connection;

struct NoteContext::Tracked {
    Tracked() = default;
    // As fetched: the saved values are the note's own.
    Tracked(Note&& fetched, std::int64_t row) : note(std::move(fetched)), saved(note), row(row) {}
    Note note;
    Note saved;            // the values as last read or written
    std::int64_t row = 0;  // 0 while only inserted here
    // The row's revision right after this context last wrote it, while the
    // row's body is still the one `saved` holds; -1 when unknown. A long
    // body is patched only when the row still has it.
    std::int64_t revision = -1;
    bool deleted = false;
};

NoteContext::NoteContext(std::shared_ptr<Connection> connection,
                         std::shared_ptr<store_detail::NoteTextCache> cache)
    : connection_(std::move(connection)), cache_(std::move(cache)) {}

NoteContext::~NoteContext() = default;

NotePtr NoteContext::track(Note&& note, std::int64_t row) {
    auto tracked = std::make_shared<Tracked>();
    tracked->note = std::move(note);
    tracked->row = row;
    if (row != 0) tracked->saved = tracked->note;
    tracked_.push_back(tracked);
    return NotePtr(tracked, &tracked->note);
}

std::optional<std::vector<NotePtr>> NoteContext::fetch(const QString& searchText,
                                                       StoreError* error) {
    // A search must find what the last edits wrote.
    if (!searchText.isEmpty() && !store_detail::refreshSearchCopies(*connection_, error)) return std::nullopt;

    // New notes go into blocks shared by their pointers: one allocation per
    // few thousand notes instead of one per note. A block never grows past
    // its reserve, so pointers into it stay valid.
    class Sink final : public store_detail::NoteSink {
    public:
        explicit Sink(NoteContext& context) : context_(context) {
            // A note this context already holds comes back as the same object.
            for (const auto& tracked : context_.tracked_)
                if (tracked->row != 0) held_.emplace(tracked->row, tracked);
        }
        void expect(size_t count) override {
            notes.reserve(count);
            context_.tracked_.reserve(context_.tracked_.size() + count);
        }
        void take(std::int64_t row, Note&& value) override {
            if (!held_.empty()) {
                if (auto found = held_.find(row); found != held_.end()) {
                    const std::shared_ptr<Tracked>& tracked = found->second;
                    if (!tracked->deleted) notes.push_back(NotePtr(tracked, &tracked->note));
                    return;
                }
            }
            constexpr size_t kBlockSize = 4096;
            if (!block_ || block_->size() == kBlockSize) {
                block_ = std::make_shared<std::vector<Tracked>>();
                block_->reserve(kBlockSize);
            }
            Tracked& tracked = block_->emplace_back(std::move(value), row);
            context_.tracked_.push_back(std::shared_ptr<Tracked>(block_, &tracked));
            notes.push_back(NotePtr(block_, &tracked.note));
        }
        std::vector<NotePtr> notes;

    private:
        NoteContext& context_;
        std::unordered_map<std::int64_t, std::shared_ptr<Tracked>> held_;
        std::shared_ptr<std::vector<Tracked>> block_;
    };
    Sink sink(*this);
    if (!store_detail::selectNotes(*connection_, *cache_, searchText, sink, error)) return std::nullopt;
    return std::move(sink.notes);
}

bool NoteContext::prepareFetch(StoreError* error) {
    return store_detail::refreshSearchCopies(*connection_, error) &&
           store_detail::prepareNotes(*connection_, *cache_, error);
}

std::optional<QSet<QString>> NoteContext::knownIds(StoreError* error) {
    QSet<QString> ids;
    if (!store_detail::selectIds(*connection_, &ids, error)) return std::nullopt;
    for (const auto& tracked : tracked_)
        if (!tracked->deleted && tracked->note.id) ids.insert(*tracked->note.id);
    return ids;
}

NotePtr NoteContext::insertNew() { return track(Note(), 0); }

void NoteContext::deleteNote(const NotePtr& note) {
    for (const auto& tracked : tracked_)
        if (&tracked->note == note.get()) tracked->deleted = true;
}

bool NoteContext::hasChanges() const {
    for (const auto& tracked : tracked_) {
        if (tracked->row == 0) {
            if (!tracked->deleted) return true;
        } else if (tracked->deleted || store_detail::changedColumns(tracked->saved, tracked->note)) {
            return true;
        }
    }
    return false;
}

bool NoteContext::save(StoreError* error) {
    std::vector<Tracked*> candidates;
    candidates.reserve(tracked_.size());
    for (const auto& tracked : tracked_) candidates.push_back(tracked.get());
    return saveChanges(candidates, error);
}

bool NoteContext::save(const NotePtr& note, StoreError* error) {
    // The handed-out pointer points into its entry: found by address alone.
    for (const auto& tracked : tracked_)
        if (&tracked->note == note.get()) return saveChanges({tracked.get()}, error);
    return true;
}

bool NoteContext::saveChanges(const std::vector<Tracked*>& candidates, StoreError* error) {
    // One pass finds the work; a context without changes never opens a
    // transaction.
    struct Change {
        Tracked* tracked;
        int columns;  // for updates
    };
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
    if (changes.empty()) return true;
    std::vector<store_detail::FoldedTexts> folded(changes.size());
    for (size_t i = 0; i < changes.size(); ++i)
        if (const Note& note = changes[i].tracked->note; changes[i].tracked->row == 0)
            folded[i] = store_detail::foldNewTexts(note.title, note.body);

    store_detail::Transaction transaction(*connection_, error);
    if (!transaction.ok()) return false;
    store_detail::NoteWriter writer(*connection_);
    // Row numbers of new notes take effect only once the commit holds.
    std::vector<std::int64_t> newRows(changes.size(), 0);
    std::vector<std::int64_t> revisions(changes.size(), 0);  // a new row starts at 0
    for (size_t i = 0; i < changes.size(); ++i) {
        Tracked& tracked = *changes[i].tracked;
        if (tracked.row == 0) {
            if (!writer.insert(tracked.note, folded[i], &newRows[i], error)) return false;
        } else if (tracked.deleted) {
            if (!writer.remove(tracked.row, error)) return false;
        } else {
            // What this context last wrote, else what it read the body at.
            revisions[i] = tracked.revision >= 0 ? tracked.revision : tracked.saved.body.readAtRevision();
            if (!writer.update(tracked.row, tracked.note, tracked.saved.body, changes[i].columns, &revisions[i], error))
                return false;
        }
    }
    if (!transaction.commit(error)) return false;

    bool deletions = false;
    for (size_t i = 0; i < changes.size(); ++i) {
        Tracked& tracked = *changes[i].tracked;
        deletions = deletions || tracked.deleted;
        if (tracked.row == 0) tracked.row = newRows[i];
        tracked.revision = revisions[i];
        tracked.saved = tracked.note;
    }
    if (deletions)
        std::erase_if(tracked_, [](const std::shared_ptr<Tracked>& tracked) { return tracked->deleted; });
    return true;
}
