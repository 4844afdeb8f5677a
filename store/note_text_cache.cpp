#include "store/note_text_cache.h"

namespace store_detail {

const NoteTextCache::Texts* NoteTextCache::find(std::int64_t row, std::int64_t revision) {
    const auto found = entries_.find(row);
    if (found == entries_.end() || found->second.revision != revision || !found->second.texts)
        return nullptr;
    if (found->second.seen != generation_) ++seenInGeneration_;
    found->second.seen = generation_;
    return &*found->second.texts;
}

const NoteTextCache::Texts* NoteTextCache::store(std::int64_t row, std::int64_t revision,
                                                 Texts texts) {
    auto [entry, added] = entries_.try_emplace(row);
    if (added || entry->second.seen != generation_) ++seenInGeneration_;
    entry->second.revision = revision;
    entry->second.seen = generation_;
    entry->second.texts = std::move(texts);
    return &*entry->second.texts;
}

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
    std::erase_if(entries_, [this](const auto& entry) { return entry.second.seen != generation_; });
}

}  // namespace store_detail
