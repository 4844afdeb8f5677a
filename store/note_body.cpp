#include "store/note_body.h"

#include "store/body_reader.h"

#include <ostream>

struct NoteBody::Cell {
    std::optional<QString> value;
    std::optional<QByteArray> lines;  // packed: most notes' lines are never shown
    // Set while the value is still to be read.
    std::shared_ptr<store_detail::BodyReader> reader;
    std::int64_t row = 0;
    std::int64_t revision = -1;  // of the row when the value was read
};

NoteBody::NoteBody(std::optional<QString> value) : cell_(std::make_shared<Cell>()) {
    cell_->value = std::move(value);
}

NoteBody NoteBody::fault(std::shared_ptr<store_detail::BodyReader> reader, std::int64_t row,
                         QByteArray lines) {
    auto cell = std::make_shared<Cell>();
    cell->reader = std::move(reader);
    cell->row = row;
    cell->lines = std::move(lines);
    return NoteBody(std::move(cell));
}

bool NoteBody::isFault() const { return cell_->reader != nullptr; }

std::int64_t NoteBody::readAtRevision() const { return cell_->reader ? -1 : cell_->revision; }

const std::optional<QString>& NoteBody::value() const {
    if (cell_->reader) {
        cell_->value = cell_->reader->read(cell_->row, &cell_->revision);
        cell_->reader.reset();
    }
    return cell_->value;
}

const QByteArray& NoteBody::packedLines() const {
    if (!cell_->lines) cell_->lines = packBodyLines(bodyLines(cell_->value.value_or(QStringLiteral("\n"))));
    return *cell_->lines;
}

BodyLines NoteBody::lines() const { return unpackBodyLines(packedLines()); }

void PrintTo(const NoteBody& body, std::ostream* os) {
    if (body.has_value())
        *os << '"' << body->left(80).toStdString() << '"';
    else
        *os << "<none>";
}
