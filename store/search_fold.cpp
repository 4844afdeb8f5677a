#include "store/search_fold.h"

#include <QChar>
#include <sqlite3.h>

#include <cstring>

namespace {

bool isAscii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}

void containsFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const void* haystack = sqlite3_value_text(argv[0]);
    const size_t haystackSize = static_cast<size_t>(sqlite3_value_bytes(argv[0]));
    const void* needle = sqlite3_value_text(argv[1]);
    const size_t needleSize = static_cast<size_t>(sqlite3_value_bytes(argv[1]));
    const bool found = needleSize == 0 || memmem(haystack, haystackSize, needle, needleSize);
    sqlite3_result_int(context, found ? 1 : 0);
}

}  // namespace

QByteArray foldForSearch(const QString& text) {
    // Most notes are plain ASCII, where folding is lower-casing.
    if (isAscii(text)) return text.toLatin1().toLower();
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        char32_t code = decomposed.at(i).unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(code) && i + 1 < decomposed.size() &&
            decomposed.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(decomposed.at(i), decomposed.at(i + 1));
            units = 2;
        }
        if (QChar::category(code) != QChar::Mark_NonSpacing) kept.append(decomposed.mid(i, units));
        i += units - 1;
    }
    return kept.toCaseFolded().toUtf8();
}

bool registerSearchFunctions(sqlite3* db) {
    return sqlite3_create_function_v2(db, "quill_contains", 2,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                      nullptr, containsFunction, nullptr, nullptr,
                                      nullptr) == SQLITE_OK;
}
