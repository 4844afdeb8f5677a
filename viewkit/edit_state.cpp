/*
 * Reads and writes a QLineEdit's selection as a start and a length, where length 0 stands for the
 * bare caret.
 */
#include "viewkit/edit_state.h"

namespace viewkit {

TextRange selectedRange(const QLineEdit& field) {
    if (field.hasSelectedText()) return {field.selectionStart(), field.selectionLength()};
    return {field.cursorPosition(), 0};
}

void setSelectedRange(QLineEdit& field, TextRange range) {
    const qint64 size = field.text().size();
    const qint64 start = std::clamp<qint64>(range.location, 0, size);
    // Location 5 with length 3 selects 5 to 6 in a 6-unit text; in a 3-unit text both ends clamp
    // to 3, leaving a caret.
    const qint64 end = std::clamp<qint64>(range.location + range.length, start, size);
    if (end > start) {
        field.setSelection(int(start), int(end - start));
    } else {
        field.setCursorPosition(int(start));
    }
}

}  // namespace viewkit
