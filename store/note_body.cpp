#include "store/note_body.h"

#include "store/body_reader.h"

#include <ostream>

struct NoteBody::Cell {
    std::optional<QString> value;
    std::optional<BodyLines> lines;
    // Set while the value is still to be read.
    std::shared_ptr<store_detail::BodyReader> reader;
    std::int64_t row = 0;
};

NoteBody::NoteBody(std::optional<QString> value) : cell_(std::make_shared<Cell>()) {
    cell_->value = std::move(value);
}

NoteBody NoteBody::fault(std::shared_ptr<store_detail::BodyReader> reader, std::int64_t row,
                         BodyLines lines) {
    auto cell = std::make_shared<Cell>();
    cell->reader = std::move(reader);
    cell->row = row;
    cell->lines = std::move(lines);
    return NoteBody(std::move(cell));
}

bool NoteBody::isFault() const { return cell_->reader != nullptr; }

const std::optional<QString>& NoteBody::value() const {
    if (cell_->reader) {
        cell_->value = cell_->reader->read(cell_->row);
        cell_->reader.reset();
    }
    return cell_->value;
}

const BodyLines& NoteBody::lines() const {
    if (!cell_->lines) cell_->lines = bodyLines(cell_->value.value_or(QStringLiteral("\n")));
    return *cell_->lines;
}

void PrintTo(const NoteBody& body, std::ostream* os) {
    *os << (body.has_value() ? "\"" + body->left(80).toStdString() + "\"" : std::string("<none>"));
}
