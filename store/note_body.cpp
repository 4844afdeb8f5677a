#include "store/note_body.h"

#include "store/body_reader.h"

#include <ostream>

struct NoteBody::Cell final : store_detail::ResidentBody {
    ~Cell() override {
        if (reader) reader->forget(*this);
    }
    // Back to a fault: read again when next asked for.
    void drop() override {
        value.reset();
        revision = -1;
        unread = true;
    }
    std::optional<QString> value;
    std::optional<QByteArray> lines;  // packed: most notes' lines are never shown
    // Where a value of the store comes from; null for an assigned value.
    std::shared_ptr<store_detail::BodyReader> reader;
    bool unread = false;  // the value is still to be read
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
    cell->unread = true;
    cell->row = row;
    cell->lines = std::move(lines);
    return NoteBody(std::move(cell));
}

bool NoteBody::isFault() const { return cell_->unread; }

std::int64_t NoteBody::readAtRevision() const { return cell_->revision; }

const std::optional<QString>& NoteBody::value() const {
    Cell& cell = *cell_;
    if (!cell.reader) return cell.value;
    if (cell.unread) {
        cell.value = cell.reader->read(cell.row, &cell.revision);
        cell.unread = false;
    }
    cell.reader->touch(cell_, cell.value ? static_cast<size_t>(cell.value->size()) * sizeof(QChar) : 0);
    return cell.value;
}

std::optional<QString> NoteBody::valueWithoutKeeping() const {
    if (!cell_->unread) return value();
    std::int64_t revision = -1;
    return cell_->reader->read(cell_->row, &revision);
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
