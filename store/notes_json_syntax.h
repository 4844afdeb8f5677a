#pragma once
#include <QByteArrayView>
#include <QString>
#include <optional>

// What QJsonDocument lets through although JSON does not allow it, and which
// would change the imported text or drop part of it: a byte-order mark,
// unknown escapes ("\l" read as "l"), raw control characters and unpaired
// surrogates inside strings, a key given twice in one object (the last one
// wins), numbers such as "1." or ".5". Expects a document QJsonDocument has
// already parsed; says what is wrong and at which byte.
std::optional<QString> strictJsonProblem(QByteArrayView bytes);
