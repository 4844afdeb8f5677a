#include "store/search_fold.h"

#include <QChar>
#include <QStringView>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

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

// Hangul syllables decompose by arithmetic, not by table.
constexpr char32_t kHangulFirst = 0xAC00, kJamoLead = 0x1100, kJamoVowel = 0x1161,
                   kJamoTrail = 0x11A7;
constexpr char32_t kVowels = 21, kTrails = 28, kHangulCount = 19 * kVowels * kTrails;

// Canonical decomposition one code point at a time, straight into the
// output (QString::normalized inserts in place, which is quadratic), with
// Qt's own tables so the result equals form D. Marks of a combining
// sequence are put in canonical order as the sequence ends.
class Folder {
public:
    Folder(qsizetype capacity, FoldWork* work) : work_(work) { out_.reserve(capacity); }

    void decompose(char32_t code) {
        count(1);
        if (code >= kHangulFirst && code < kHangulFirst + kHangulCount) {
            const char32_t index = code - kHangulFirst;
            put(kJamoLead + index / (kVowels * kTrails));
            put(kJamoVowel + index % (kVowels * kTrails) / kTrails);
            if (index % kTrails) put(kJamoTrail + index % kTrails);
            return;
        }
        if (QChar::decompositionTag(code) != QChar::Canonical) {
            put(code);
            return;
        }
        for (const char32_t part : decomposition(code)) decompose(part);
    }

    QString finish() {
        closeSequence();
        // By hand: fromUcs4 would replace a lone surrogate, which the
        // fold keeps as it is.
        QString text;
        text.reserve(static_cast<qsizetype>(out_.size()));
        for (const char32_t code : out_) {
            if (QChar::requiresSurrogates(code)) {
                text.append(QChar(QChar::highSurrogate(code)));
                text.append(QChar(QChar::lowSurrogate(code)));
            } else {
                text.append(QChar(static_cast<char16_t>(code)));
            }
        }
        return text;
    }

private:
    // Recently seen decompositions: a text repeats few distinct characters,
    // and asking Qt allocates a string each time.
    const std::u32string& decomposition(char32_t code) {
        Entry& entry = cache_[code % cache_.size()];
        if (entry.code != code) {
            entry.code = code;
            entry.parts.clear();
            const QString parts = QChar::decomposition(code);
            for (qsizetype i = 0; i < parts.size(); ++i) {
                if (parts[i].isHighSurrogate() && i + 1 < parts.size()) {
                    entry.parts.push_back(QChar::surrogateToUcs4(parts[i], parts[i + 1]));
                    ++i;
                } else {
                    entry.parts.push_back(parts[i].unicode());
                }
            }
        }
        return entry.parts;
    }

    void put(char32_t code) {
        count(1);
        const int combiningClass = QChar::combiningClass(code);
        if (combiningClass == 0) closeSequence();
        if (QChar::category(code) == QChar::Mark_NonSpacing) return;
        if (combiningClass != 0 && marksFrom_ == npos) marksFrom_ = out_.size();
        out_.push_back(code);
    }

    void closeSequence() {
        if (marksFrom_ == npos) return;
        const auto first = out_.begin() + static_cast<std::ptrdiff_t>(marksFrom_);
        const auto marks = out_.end() - first;
        if (marks > 1) {
            std::stable_sort(first, out_.end(), [this](char32_t a, char32_t b) {
                count(1);
                return QChar::combiningClass(a) < QChar::combiningClass(b);
            });
        }
        marksFrom_ = npos;
    }

    void count(std::int64_t steps) {
        if (work_) work_->steps += steps;
    }

    struct Entry {
        char32_t code = 0;
        std::u32string parts;
    };
    static constexpr size_t npos = std::u32string::npos;
    std::u32string out_;
    size_t marksFrom_ = npos;  // first kept mark of the open sequence
    std::array<Entry, 256> cache_;
    FoldWork* work_;
};

}  // namespace

QByteArray foldForSearch(const QString& text, FoldWork* work) {
    // Most notes are plain ASCII, where folding is lower-casing.
    if (QtPrivate::isAscii(QStringView(text))) {
        if (work) work->steps += text.size();
        return text.toLatin1().toLower();
    }
    Folder folder(text.size(), work);
    const QChar* units = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (units[i].isHighSurrogate() && i + 1 < size && units[i + 1].isLowSurrogate()) {
            folder.decompose(QChar::surrogateToUcs4(units[i], units[i + 1]));
            ++i;
        } else {
            folder.decompose(units[i].unicode());
        }
    }
    return folder.finish().toCaseFolded().toUtf8();
}

bool registerSearchFunctions(sqlite3* db) {
    return sqlite3_create_function_v2(db, "quill_contains", 2,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                      nullptr, containsFunction, nullptr, nullptr,
                                      nullptr) == SQLITE_OK;
}
