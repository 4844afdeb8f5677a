#pragma once
#include <QByteArrayView>
#include <QString>
#include <optional>

// What QJsonDocument lets through although JSON does not allow it, and which
// would change the imported text or drop part of it: a byte-order mark,
// unknown escapes ("\l" read as "l"), raw control characters and unpaired
// surrogates inside strings, a key given twice in one object (the last one
// wins), numbers such as "1." or ".5", and numbers with a leading zero.
// Says what is wrong and at which byte. Meant for a document QJsonDocument
// has parsed; on one it refused, a problem found before the byte Qt stopped
// at is the more exact account.
struct JsonProblem {
    QString description;  // "<what> at byte <offset>"
    qsizetype offset = 0;
};
std::optional<JsonProblem> strictJsonProblem(QByteArrayView bytes);
