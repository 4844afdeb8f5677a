#pragma once
#include <QLineEdit>
#include <QString>

#include "viewkit/parameter_text.h"

namespace viewkit {

// A selection in UTF-16 code units, as the controlled fields track it.
struct TextRange {
    qint64 location = 0;
    qint64 length = 0;
    bool operator==(const TextRange&) const = default;
};

// The last accepted text of a controlled field and the selection the user
// had in it.
struct EditState {
    QString textValue;
    TextRange selectedRange;
    bool operator==(const EditState&) const = default;
};

TextRange selectedRange(const QLineEdit& field);
// Kept within the text, so a range saved for a longer text stays valid.
void setSelectedRange(QLineEdit& field, TextRange range);

}  // namespace viewkit
