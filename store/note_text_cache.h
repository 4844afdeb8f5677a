#pragma once
#include "store/note_body.h"
#include "store/note_order.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace store_detail {

class BodyReader;

// The texts of each row as last read, with the row's revision (raised by
// every update). A fetch takes unchanged texts from here instead of reading
// and converting them again, so refetching a large store allocates little.
// Bodies are held as faults: only those read since stay in memory.
class NoteTextCache {
public:
    explicit NoteTextCache(std::shared_ptr<BodyReader> reader) : reader_(std::move(reader)) {}
    // Reads the bodies of the cached notes when they are asked for.
    const std::shared_ptr<BodyReader>& reader() const { return reader_; }

    // Kept for every row: the strings without std::optional's padding.
    class Texts {
    public:
        Texts() = default;
        Texts(const std::optional<QString>& id, const std::optional<QString>& title, NoteBody body,
              const std::optional<QString>& language)
            : body(std::move(body)), id_(id.value_or(QString())), title_(title.value_or(QString())),
              language_(language.value_or(QString())),
              present_((id ? kId : 0) | (title ? kTitle : 0) | (language ? kLanguage : 0)) {}
        std::optional<QString> id() const { return valueOf(kId, id_); }
        std::optional<QString> title() const { return valueOf(kTitle, title_); }
        std::optional<QString> language() const { return valueOf(kLanguage, language_); }
        NoteBody body;

    private:
        enum : std::uint8_t { kId = 1, kTitle = 2, kLanguage = 4 };
        std::optional<QString> valueOf(std::uint8_t field, const QString& text) const {
            if (!(present_ & field)) return std::nullopt;
            return text;
        }
        QString id_, title_, language_;
        std::uint8_t present_ = 0;
    };

    bool empty() const { return entries_.empty(); }
    // The order of the notes as last walked.
    NoteOrder& order() { return order_; }
    // One shared copy of each short text that many notes hold alike (their
    // language), instead of one per note.
    std::optional<QString> shared(std::optional<QString> text);

    // The cached texts of `row` when they are of `revision`, else nothing.
    const Texts* find(std::int64_t row, std::int64_t revision);
    const Texts* store(std::int64_t row, std::int64_t revision, Texts texts);

    // Forgets the rows not looked at since beginSweep(): called around a
    // fetch of every note, so deleted notes leave the cache.
    void beginSweep() {
        ++generation_;
        seenInGeneration_ = 0;
    }
    void endSweep();
    // Forgets every row: another file is read from now on.
    void clear() {
        entries_.clear();
        slots_.clear();
        order_ = NoteOrder();
    }
    // Another connection reads from now on, to a file that holds every row
    // as it was here (a copy, or a merge under the same rows): the texts
    // stay, the order is the one walked on that connection (or none), as
    // data versions are counted per connection and a new one's could match
    // the old one's by chance.
    void takeOrder(NoteOrder order) { order_ = std::move(order); }

private:
    struct Entry {
        std::int64_t row = 0;
        std::int64_t revision = 0;
        Texts texts;
        std::uint32_t seen = 0;  // the sweep that last looked at it
    };
    Entry* entryOf(std::int64_t row);
    std::shared_ptr<BodyReader> reader_;
    // Entries side by side, found through a table by row number (rows are
    // numbered densely): a fetch looks up every row, and a hash map's
    // scattered nodes made that the larger part of a refetch. In blocks, so
    // that growing past 100,000 entries never moves them all in one step.
    std::deque<Entry> entries_;
    std::vector<std::uint32_t> slots_;  // row -> index in entries_ + 1; 0: none
    QHash<QString, QString> shared_;
    NoteOrder order_;
    std::uint32_t generation_ = 0;
    size_t seenInGeneration_ = 0;
};

}  // namespace store_detail
