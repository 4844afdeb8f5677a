/*
 * Stores a long note body as numbered rows and keeps later edits down to one row where it can.
 * writeAll cuts the body with chunkEnds and replaces the rows; patch finds the changed span with
 * textChange and updates the single chunk that holds it, or reports that writeAll is needed.
 * readChunks joins the rows again and checks them against their numbers and lengths. The writer's
 * methods share prepared statements and rely on the caller's transaction, since writeAll deletes
 * before it inserts.
 */
#include "store/body_chunks.h"

#include "platform/log.h"
#include "store/sqlite_db.h"
#include "store/store_fault.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace store_detail {
namespace {

constexpr const char* kSelectChunks = "SELECT text, seq, units FROM note_chunk WHERE row = ?1 ORDER BY seq";
// Leaves out the text, so patch can place a change without loading the stored body.
constexpr const char* kSelectLayout = "SELECT seq, units FROM note_chunk WHERE row = ?1 ORDER BY seq";
constexpr const char* kInsertChunk = "INSERT INTO note_chunk(row, seq, units, text) VALUES(?1, ?2, ?3, ?4)";
constexpr const char* kUpdateChunk = "UPDATE note_chunk SET units = ?3, text = ?4 WHERE row = ?1 AND seq = ?2";
constexpr const char* kDeleteChunks = "DELETE FROM note_chunk WHERE row = ?1";

// Compared in blocks, so the common part of two long texts costs about
// what reading it costs.
constexpr qsizetype kBlock = 2048;

// Equal blocks are skipped, then single units settle the rest: with a difference at 3000, one
// block reaches 2048 and the second loop walks on to 3000.
qsizetype commonPrefix(const QChar* a, const QChar* b, qsizetype length) {
    qsizetype at = 0;
    while (length - at >= kBlock && std::memcmp(a + at, b + at, kBlock * sizeof(QChar)) == 0) at += kBlock;
    while (at < length && a[at] == b[at]) ++at;
    return at;
}

qsizetype commonSuffix(const QChar* aEnd, const QChar* bEnd, qsizetype length) {
    qsizetype at = 0;
    while (length - at >= kBlock &&
           std::memcmp(aEnd - at - kBlock, bEnd - at - kBlock, kBlock * sizeof(QChar)) == 0)
        at += kBlock;
    while (at < length && aEnd[-at - 1] == bEnd[-at - 1]) ++at;
    return at;
}

// Where a chunk starting at `start` ends: after the last line feed of its
// second half, or else at its full size, never between the two halves of
// a surrogate pair.
qsizetype chunkEnd(const QString& body, qsizetype start) {
    // Needs more than kChunkUnits units from start, which chunkEnds checks first, so body[end - 1]
    // exists and another unit follows it. The search covers offsets 16383 down to 8192, giving
    // chunks of 8193 to 16384 units; with no line feed there, a pair across the cut moves it to
    // 16383.
    const qsizetype end = start + kChunkUnits;
    for (qsizetype at = end - 1; at >= start + kChunkUnits / 2; --at)
        if (body[at] == QLatin1Char('\n')) return at + 1;
    return body[end - 1].isHighSurrogate() ? end - 1 : end;
}

struct ChunkSpan {
    std::int64_t seq = 0;
    qsizetype start = 0;
    qsizetype units = 0;
};

}  // namespace

// 40000 units without line feeds or surrogates end at 16384, 32768 and 40000. An empty body still
// gives one end, 0, so writeAll stores one empty chunk and readChunks can tell it from a row with
// none.
std::vector<qsizetype> chunkEnds(const QString& body) {
    std::vector<qsizetype> ends;
    qsizetype start = 0;
    while (body.size() - start > kChunkUnits) {
        start = chunkEnd(body, start);
        ends.push_back(start);
    }
    ends.push_back(body.size());
    return ends;
}

TextChange textChange(const QString& before, const QString& after) {
    TextChange change;
    const qsizetype shorter = std::min(before.size(), after.size());
    change.prefix = commonPrefix(before.constData(), after.constData(), shorter);
    // The suffix may use only what the prefix left, or the two would overlap: from "aa" to "aaa"
    // the prefix is 2 and the suffix 0, an insertion at the end.
    change.suffix = commonSuffix(before.constData() + before.size(), after.constData() + after.size(),
                                 shorter - change.prefix);
    return change;
}

bool readChunks(Connection& connection, std::int64_t row, std::optional<QString>* body, StoreError* error,
                bool* sound) {
    Statement query(connection, kSelectChunks, error);
    if (!query.ok()) return false;
    query.bind(1, row);
    body->reset();
    std::int64_t expectedSeq = 0;
    std::string fault;
    const bool read = stepAll(query, [&] {
        if (!*body) *body = QString();
        const QString text = query.text(0).value_or(QString());
        // Keeps the first fault only, but goes on joining: damaged text is still returned, with
        // true, and *sound or the log is what tells.
        if (fault.empty()) {
            if (query.integer(1) != expectedSeq)
                fault = "chunk " + std::to_string(expectedSeq) + " is missing";
            else if (query.integer(2) != text.size())
                fault = "chunk " + std::to_string(expectedSeq) + " says " + std::to_string(query.integer(2)) +
                        " units but holds " + std::to_string(text.size());
        }
        ++expectedSeq;
        **body += text;
    }, error);
    if (!read) return false;
    if (fault.empty() && *body && !QStringView(**body).isValidUtf16()) fault = "the text is not valid UTF-16";
    if (sound) *sound = fault.empty();
    if (!fault.empty())
        platform::logWarning("The body of the note in row " + std::to_string(row) + " is damaged (" + fault +
                             "); it will be written whole at its next change.");
    return true;
}

struct BodyChunkWriter::Statements {
    std::unique_ptr<Statement> insert, update, remove, layout;
};

BodyChunkWriter::BodyChunkWriter(Connection& connection)
    : connection_(connection), statements_(std::make_unique<Statements>()) {}

BodyChunkWriter::~BodyChunkWriter() = default;

bool BodyChunkWriter::removeAll(std::int64_t row, StoreError* error) {
    Statement* remove = reusedStatement(connection_, statements_->remove, kDeleteChunks, error);
    if (!remove) return false;
    remove->bind(1, row);
    return remove->run(error);
}

bool BodyChunkWriter::writeAll(std::int64_t row, const QString& body, StoreError* error) {
    // Old rows go first, or a shorter body would leave the higher-numbered ones behind.
    if (!removeAll(row, error)) return false;
    qsizetype start = 0;
    std::int64_t seq = 0;
    for (const qsizetype end : chunkEnds(body)) {
        Statement* insert = reusedStatement(connection_, statements_->insert, kInsertChunk, error);
        if (!insert) return false;
        insert->bind(1, row);
        insert->bind(2, seq++);
        insert->bind(3, std::int64_t{end - start});
        insert->bind(4, std::optional<QString>(body.mid(start, end - start)));
        if (!insert->run(error)) return false;
        start = end;
    }
    return true;
}

// Returns false only for a store error; true with *patched false asks the caller for writeAll.
// before must be exactly what the chunks hold, as only its length is compared with them.
bool BodyChunkWriter::patch(std::int64_t row, const QString& before, const QString& after, bool* patched,
                            StoreError* error) {
    *patched = false;
    Statement* layout = reusedStatement(connection_, statements_->layout, kSelectLayout, error);
    if (!layout) return false;
    layout->bind(1, row);
    std::vector<ChunkSpan> chunks;
    qsizetype size = 0;
    const bool read = stepAll(*layout, [&] {
        chunks.push_back({layout->integer(0), size, static_cast<qsizetype>(layout->integer(1))});
        size += chunks.back().units;
    }, error);
    layout->reset();
    if (!read) return false;
    if (chunks.empty() || size != before.size()) return true;

    const TextChange change = textChange(before, after);
    // The chunk the change starts in; an insertion at the very end goes
    // into the last one.
    auto chunk = std::find_if(chunks.begin(), chunks.end(),
                              [&](const ChunkSpan& span) { return change.prefix < span.start + span.units; });
    // Reached when the prefix covers all of before, as in typing at the end.
    if (chunk == chunks.end()) --chunk;
    const qsizetype changedEnd = before.size() - change.suffix;
    // The whole change in length falls on this chunk. With two chunks of 10000 units and one new
    // unit inserted at 12000, the second chunk is found, changedEnd is 12000 and units is 10001.
    const qsizetype units = chunk->units + (after.size() - before.size());
    // A change that runs into the next chunk, empties this one or grows it past 65536 units needs
    // the body cut anew.
    if (changedEnd > chunk->start + chunk->units || units <= 0 || units > kLongestChunkUnits) return true;
    const QString text = after.mid(chunk->start, units);
    if (text.front().isLowSurrogate() || text.back().isHighSurrogate()) return true;

    Statement* update = reusedStatement(connection_, statements_->update, kUpdateChunk, error);
    if (!update) return false;
    update->bind(1, row);
    update->bind(2, chunk->seq);
    update->bind(3, std::int64_t{units});
    update->bind(4, std::optional<QString>(text));
    if (!update->run(error)) return false;
    *patched = true;
    return true;
}

bool readChunksForSearch(Connection& connection, std::int64_t row, std::optional<QString>* body, StoreError* error) {
    StoreError chunkError;
    if (readChunks(connection, row, body, &chunkError)) return true;
    if (!isDamage(chunkError)) {
        if (error) *error = chunkError;
        return false;
    }
    platform::logWarning("The text of the note in row " + std::to_string(row) +
                         " could not be read for searching: " + chunkError.description);
    // readChunks may have joined some rows before it failed; that part must not be searched.
    body->reset();
    return true;
}

}  // namespace store_detail
