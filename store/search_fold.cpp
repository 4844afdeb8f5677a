#include "store/search_fold.h"

#include "store/search_fold_table.h"

#include <QChar>
#include <QStringView>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

void containsFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const void* haystack = sqlite3_value_text(argv[0]);
    const size_t haystackSize = static_cast<size_t>(sqlite3_value_bytes(argv[0]));
    const void* needle = sqlite3_value_text(argv[1]);
    const size_t needleSize = static_cast<size_t>(sqlite3_value_bytes(argv[1]));
    // Byte search on UTF-8 finds whole characters only: no character's
    // encoding starts inside another's.
    const bool found = needleSize == 0 || memmem(haystack, haystackSize, needle, needleSize);
    sqlite3_result_int(context, found ? 1 : 0);
}

// Hangul syllables decompose by arithmetic into jamo, letters of combining
// class 0 that case folding leaves alone.
constexpr char32_t kHangulFirst = 0xAC00, kJamoLead = 0x1100, kJamoVowel = 0x1161,
                   kJamoTrail = 0x11A7;
constexpr char32_t kVowels = 21, kTrails = 28, kHangulCount = 19 * kVowels * kTrails;

// The UTF-8 of every lead and vowel pair (6 bytes each) and of every trail
// (3 bytes, none for index 0), padded so that whole entries are copied.
struct JamoBytes {
    char leadVowel[19 * kVowels][8] = {};
    char trail[kTrails][4] = {};
};
constexpr JamoBytes kJamoBytes = [] {
    JamoBytes bytes;
    for (char32_t pair = 0; pair < 19 * kVowels; ++pair) {
        writeUtf8(kJamoLead + pair / kVowels, bytes.leadVowel[pair]);
        writeUtf8(kJamoVowel + pair % kVowels, bytes.leadVowel[pair] + 3);
    }
    for (char32_t trail = 1; trail < kTrails; ++trail)
        writeUtf8(kJamoTrail + trail, bytes.trail[trail]);
    return bytes;
}();

// Lower-cases the ASCII units at the start of `units` into `out`, at most
// `limit`; returns how many. Blocks of 16 are tested with one comparison
// and go through loops of a fixed count, which the compiler unrolls.
qsizetype lowerAscii(const char16_t* units, qsizetype limit, char* out, bool& changed) {
    unsigned upper = 0;
    const auto lower = [&](qsizetype k) {
        const char16_t unit = units[k];
        const bool letter = static_cast<char16_t>(unit - u'A') < 26u;
        upper |= letter;
        out[k] = static_cast<char>(letter ? unit + 32 : unit);
    };
    qsizetype k = 0;
    for (; k + 16 <= limit; k += 16) {
        char16_t any = 0;
        for (int j = 0; j < 16; ++j) any |= units[k + j];
        if (any >= 0x80) break;
        for (int j = 0; j < 16; ++j) lower(k + j);
    }
    for (; k < limit && units[k] < 0x80; ++k) lower(k);
    changed |= upper != 0;
    return k;
}

// Canonical decomposition, non-spacing marks dropped and case folding, one
// code point at a time, written as UTF-8 straight into the result. Kept
// marks of a combining sequence wait until the sequence ends and are then
// written in canonical order.
//
// The result is byte for byte what QString::toCaseFolded, then the full
// case folding (ß to "ss"), and toUtf8 make of the decomposed text, lone
// surrogates included: lone high surrogates
// wait, since one pairs up with a lone low surrogate once only dropped
// characters stand between them, and those at the very end are left as
// they are by the case folding.
class Folder {
public:
    // Three bytes a unit, as QString::toUtf8 takes: more only for Hangul
    // and some decompositions.
    explicit Folder(qsizetype units) : out_(3 * units + kRoom, Qt::Uninitialized) {
        at_ = out_.data();
    }

    void fold(const char16_t* units, qsizetype size) {
        qsizetype i = 0;
        while (i < size) {
            if (marks_.empty() && highs_ == 0) {
                i = plainRun(units, i, size);
                if (i == size) break;
            }
            char32_t code = units[i++];
            if (QChar::isHighSurrogate(code) && i < size && QChar::isLowSurrogate(units[i]))
                code = QChar::surrogateToUcs4(static_cast<char16_t>(code), units[i++]);
            ++steps_;
            makeRoom(kRoom);
            step(code);
        }
    }

    QByteArray finish(FoldWork* work) {
        closeSequence();
        for (; highs_ > 0; --highs_) append(loneSurrogateUtf8(false));
        out_.resize(at_ - out_.data());
        if (work) work->steps += steps_;
        return std::move(out_);
    }

private:
    // What one code point's fast path may write: waiting lone surrogates
    // are written through append, which makes its own room.
    static constexpr qsizetype kRoom = 32;

    // The common case in a loop of its own, on local copies (a write
    // through char* could change any member): characters of the basic
    // plane that write a fixed text or nothing, while no mark and no lone
    // surrogate waits. Stops before the first other one.
    qsizetype plainRun(const char16_t* units, qsizetype i, qsizetype size) {
        char* at = at_;
        const char* end = this->end();
        bool changed = false;
        const qsizetype from = i;
        for (; i < size; ++i) {
            if (end - at < kRoom) {
                at_ = at;
                makeRoom(kRoom);
                at = at_;
                end = this->end();
            }
            const char16_t unit = units[i];
            if (unit < 0x80) {
                const qsizetype run =
                    lowerAscii(units + i, std::min<qsizetype>(size - i, end - at), at, changed);
                at += run;
                i += run - 1;
            } else if (const char32_t syllable = unit - kHangulFirst; syllable < kHangulCount) {
                at = writeJamo(at, syllable);
            } else if (QChar::isSurrogate(unit)) {
                break;
            } else if (const FoldStep& found = FoldTable::stepOf(unit);
                       found.kind == FoldStep::Kind::Starter) {
                // A fixed-size copy is cheaper than one of the exact size.
                std::memcpy(at, found.bytes.data(), found.bytes.size());
                at += found.size;
                changed |= found.changes;
            } else if (found.kind != FoldStep::Kind::Nothing) {
                break;
            }
        }
        at_ = at;
        changed_ |= changed;
        steps_ += i - from;
        return i;
    }

    static char* writeJamo(char* at, char32_t syllable) {
        const char32_t trail = syllable % kTrails;
        std::memcpy(at, kJamoBytes.leadVowel[syllable / kTrails], 8);
        std::memcpy(at + 6, kJamoBytes.trail[trail], 4);
        return at + (trail ? 9 : 6);
    }

    void step(char32_t code) {
        const FoldStep& found = FoldTable::stepOf(code);
        switch (found.kind) {
        case FoldStep::Kind::Starter:
            closeSequence();
            if (found.size == 0) return;
            if (highs_) flushHighs();
            // A fixed-size copy is cheaper than one of the exact size.
            std::memcpy(at_, found.bytes.data(), found.bytes.size());
            at_ += found.size;
            changed_ |= found.changes;
            return;
        case FoldStep::Kind::Nothing:
            return;
        default:
            slowly(code);
        }
    }

    void slowly(char32_t code) {
        if (QChar::isSurrogate(code)) {
            closeSequence();
            surrogate(static_cast<char16_t>(code));
            return;
        }
        forEachFoldPart(code, [this](const FoldPart& part) { place(part); });
    }

    void place(const FoldPart& part) {
        ++steps_;
        if (part.combiningClass == 0) closeSequence();
        if (part.dropped) return;
        if (part.combiningClass != 0)
            marks_.push_back(part.code);
        else
            write(part.code);
    }

    void surrogate(char16_t unit) {
        if (QChar::isHighSurrogate(unit)) {
            ++highs_;
            lastHigh_ = unit;
        } else if (highs_) {
            --highs_;
            write(QChar::surrogateToUcs4(lastHigh_, unit));
        } else {
            append(loneSurrogateUtf8(changed_));
        }
    }

    void closeSequence() {
        if (!marks_.empty()) writeMarks();
    }

    void writeMarks() {
        std::stable_sort(marks_.begin(), marks_.end(), [this](char32_t a, char32_t b) {
            ++steps_;
            return QChar::combiningClass(a) < QChar::combiningClass(b);
        });
        for (const char32_t mark : marks_) write(mark);
        marks_.clear();
    }

    // Writes a code point of the decomposed text, case folded.
    void write(char32_t code) {
        flushHighs();
        makeRoom(kRoom);
        at_ += caseFoldedUtf8(code, at_);
        changed_ |= QChar::toCaseFolded(code) != code;
    }

    // Lone high surrogates with more text after them.
    void flushHighs() {
        for (; highs_ > 0; --highs_) append(loneSurrogateUtf8(changed_));
    }

    void append(const QByteArray& bytes) {
        makeRoom(bytes.size() + kRoom);
        std::memcpy(at_, bytes.constData(), static_cast<size_t>(bytes.size()));
        at_ += bytes.size();
    }

    const char* end() const { return out_.constData() + out_.size(); }

    void makeRoom(qsizetype bytes) {
        if (end() - at_ >= bytes) return;
        const qsizetype used = at_ - out_.data();
        out_.resize(std::max(out_.size() * 2, used + bytes));
        at_ = out_.data() + used;
    }

    QByteArray out_;
    char* at_ = nullptr;
    std::vector<char32_t> marks_;  // kept marks of the open sequence
    qsizetype highs_ = 0;          // lone high surrogates not yet written
    char16_t lastHigh_ = 0;
    bool changed_ = false;  // case folding has changed a character already
    std::int64_t steps_ = 0;
};

}  // namespace

QByteArray foldForSearch(const QString& text, FoldWork* work) {
    const auto* units = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    // Most notes are plain ASCII, where folding is lower-casing.
    if (QtPrivate::isAscii(QStringView(text))) {
        if (work) work->steps += size;
        QByteArray folded = text.toLatin1();
        // Byte to byte, which the compiler vectorises.
        char* bytes = folded.data();
        for (qsizetype i = 0; i < size; ++i) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            bytes[i] = static_cast<char>(byte + ((static_cast<unsigned char>(byte - 'A') < 26) << 5));
        }
        return folded;
    }
    Folder folder(size);
    folder.fold(units, size);
    return folder.finish(work);
}

bool registerSearchFunctions(sqlite3* db) {
    return sqlite3_create_function_v2(db, "quill_contains", 2,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                      nullptr, containsFunction, nullptr, nullptr,
                                      nullptr) == SQLITE_OK;
}
