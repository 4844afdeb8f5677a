/*
 * Keeps note texts by row and revision in entries_, reached through slots_, which holds each row's
 * position plus one, 0 meaning none. find() and store() stamp what they touch with generation_,
 * and endSweep() drops entries without that stamp. Pointers handed out lead into entries_, so they
 * must not be used after a sweep that drops something.
 */
#include "store/note_text_cache.h"

#include <algorithm>

namespace store_detail {

NoteTextCache::Entry* NoteTextCache::entryOf(std::int64_t row) {
    if (row < 0 || static_cast<std::uint64_t>(row) >= slots_.size()) return nullptr;
    const std::uint32_t slot = slots_[static_cast<size_t>(row)];
    return slot ? &entries_[slot - 1] : nullptr;
}

const NoteTextCache::Texts* NoteTextCache::find(std::int64_t row, std::int64_t revision) {
    Entry* entry = entryOf(row);
    if (!entry || entry->revision != revision) return nullptr;
    if (entry->seen != generation_) ++seenInGeneration_;
    entry->seen = generation_;
    return &entry->texts;
}

const NoteTextCache::Texts* NoteTextCache::store(std::int64_t row, std::int64_t revision,
                                                 Texts texts) {
    Entry* entry = entryOf(row);
    if (!entry && row >= 0) {
        // A quarter is added as spare, so rising rows do not resize each time: row 100 gives 126
        // slots.
        if (static_cast<std::uint64_t>(row) >= slots_.size()) slots_.resize(static_cast<size_t>(row) + 1 + static_cast<size_t>(row) / 4);
        // The older stamp makes the new entry count as unseen, so the check below counts it once.
        entries_.push_back({row, 0, Texts(), generation_ - 1});
        slots_[static_cast<size_t>(row)] = static_cast<std::uint32_t>(entries_.size());
        entry = &entries_.back();
    }
    if (!entry) return nullptr;
    if (entry->seen != generation_) ++seenInGeneration_;
    entry->revision = revision;
    entry->seen = generation_;
    entry->texts = std::move(texts);
    return &entry->texts;
}

// Equal short texts share one QString buffer; once 256 are kept, new ones pass through unkept.
std::optional<QString> NoteTextCache::shared(std::optional<QString> text) {
    constexpr qsizetype kLongest = 40;
    constexpr qsizetype kMostKept = 256;
    if (!text || text->size() > kLongest) return text;
    if (const auto found = shared_.constFind(*text); found != shared_.constEnd()) return *found;
    if (shared_.size() < kMostKept) shared_.insert(*text, *text);
    return text;
}

void NoteTextCache::endSweep() {
    if (seenInGeneration_ == entries_.size()) return;  // every entry still stands
    std::erase_if(entries_, [this](const Entry& entry) { return entry.seen != generation_; });
    // Erasing shifts positions: with rows 3, 7, 9 and 7 dropped, row 9's slot goes from 3 to 2.
    std::fill(slots_.begin(), slots_.end(), 0);
    for (size_t i = 0; i < entries_.size(); ++i)
        slots_[static_cast<size_t>(entries_[i].row)] = static_cast<std::uint32_t>(i + 1);
}

}  // namespace store_detail
