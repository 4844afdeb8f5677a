#include "store/search_fold.h"

#include <QChar>
#include <QStringView>
#include <sqlite3.h>

#include <cstring>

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

}  // namespace

QByteArray foldForSearch(const QString& text) {
    // Most notes are plain ASCII, where folding is lower-casing.
    if (QtPrivate::isAscii(QStringView(text))) return text.toLatin1().toLower();
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    const QChar* units = decomposed.constData();
    const qsizetype size = decomposed.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (units[i].isHighSurrogate() && i + 1 < size && units[i + 1].isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(units[i], units[i + 1]);
            if (QChar::category(code) != QChar::Mark_NonSpacing) kept.append(units + i, 2);
            ++i;
        } else if (units[i].category() != QChar::Mark_NonSpacing) {
            kept.append(units[i]);
        }
    }
    return kept.toCaseFolded().toUtf8();
}

bool registerSearchFunctions(sqlite3* db) {
    return sqlite3_create_function_v2(db, "quill_contains", 2,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                      nullptr, containsFunction, nullptr, nullptr,
                                      nullptr) == SQLITE_OK;
}
