#pragma once
#include "store/store_error.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace store_detail {

class Connection;

// A long body is kept in rows of note_chunk (a few thousand characters
// each, cut after a line feed where one is near), with note.body NULL, so
// that a keystroke rewrites the one chunk it falls in instead of the whole
// body. Shorter bodies stay in note.body.
inline constexpr qsizetype kChunkedBodyUnits = 65536;  // UTF-16 units
inline constexpr qsizetype kChunkUnits = 16384;        // a new chunk's size
inline constexpr qsizetype kLongestChunkUnits = 4 * kChunkUnits;

// Where the chunks of `body` end, in UTF-16 units; the last end is its size.
// No chunk ends inside a surrogate pair.
std::vector<qsizetype> chunkEnds(const QString& body);

// The changed span between two texts: the length of their common prefix,
// and of their common suffix within what follows it.
struct TextChange {
    qsizetype prefix = 0;
    qsizetype suffix = 0;
};
TextChange textChange(const QString& before, const QString& after);

// The body kept in the chunks of `row` (nullopt when it has none). Run
// inside a transaction when it must agree with other reads. *sound, when
// given, tells whether the chunks are as written: numbered 0, 1, 2...,
// each `units` its text's length, the whole valid UTF-16. Chunks that are
// not must never be patched one by one (logged).
bool readChunks(Connection& connection, std::int64_t row, std::optional<QString>* body, StoreError* error,
                bool* sound = nullptr);
// The same for searching: a note whose text is damaged is found by its
// title alone, as one whose text is absent (*body reset, logged), until its
// next change writes the text whole, so the other notes' search goes on.
bool readChunksForSearch(Connection& connection, std::int64_t row, std::optional<QString>* body, StoreError* error);

// Writes the chunks of a note's body inside a transaction the caller holds.
// Statements are prepared once per save.
class BodyChunkWriter {
public:
    explicit BodyChunkWriter(Connection& connection);
    ~BodyChunkWriter();
    // Replaces every chunk of `row` by those of `body`.
    bool writeAll(std::int64_t row, const QString& body, StoreError* error);
    // Drops the chunks of `row` (its body is kept in note.body or absent).
    bool removeAll(std::int64_t row, StoreError* error);
    // Rewrites the one chunk that the change from `before` (what the row's
    // chunks hold) to `after` falls in. *patched is false, with nothing
    // written, when the row has no chunks of that length or the change is
    // not inside one chunk: write all.
    bool patch(std::int64_t row, const QString& before, const QString& after, bool* patched, StoreError* error);

private:
    struct Statements;
    Connection& connection_;
    std::unique_ptr<Statements> statements_;
    Statements& statements(StoreError* error);
};

}  // namespace store_detail
