#include "store/note_text_cache.h"

namespace store_detail {

const NoteTextCache::Texts* NoteTextCache::find(std::int64_t row, std::int64_t revision) {
    const auto found = entries_.find(row);
    if (found == entries_.end() || found->second.revision != revision) return nullptr;
    found->second.seen = generation_;
    return &found->second.texts;
}

const NoteTextCache::Texts* NoteTextCache::store(std::int64_t row, std::int64_t revision,
                                                 Texts texts) {
    auto [entry, added] = entries_.insert_or_assign(row, Entry{revision, generation_, std::move(texts)});
    return &entry->second.texts;
}

void NoteTextCache::endSweep() {
    std::erase_if(entries_, [this](const auto& entry) { return entry.second.seen != generation_; });
}

}  // namespace store_detail
