#include "store/note_body.h"

#include "store/body_reader.h"

#include <ostream>

// Kept small: every fetched note has one, and most are never read.
struct NoteBody::Cell {
    ~Cell() {
        // Only a body read and not dropped since can be listed.
        if (reader && !unread) reader->forget(this);
    }
    // Back to a fault: read again when next asked for.
    void drop() {
        value.reset();
        revision = -1;
        unread = true;
        unreadable = false;
    }
    std::optional<QString> value;
    QByteArray lines;  // packed; null until worked out (most notes' lines are never shown)
    // Where a value of the store comes from; null for an assigned value.
    std::shared_ptr<store_detail::BodyReader> reader;
    std::int64_t row = 0;
    std::int64_t revision = -1;  // of the row when the value was read
    bool unread = false;  // the value is still to be read
    bool unreadable = false;  // the value stands for a damaged body
};

namespace {

// Lines that are worked out, even when empty: a null array means not yet.
QByteArray settled(QByteArray lines) { return lines.isNull() ? QByteArray("") : std::move(lines); }

}  // namespace

NoteBody::NoteBody(std::optional<QString> value) : cell_(std::make_shared<Cell>()) {
    cell_->value = std::move(value);
}

NoteBody NoteBody::fault(std::shared_ptr<store_detail::BodyReader> reader, std::int64_t row,
                         QByteArray lines) {
    auto cell = std::make_shared<Cell>();
    cell->reader = std::move(reader);
    cell->unread = true;
    cell->row = row;
    cell->lines = settled(std::move(lines));
    return NoteBody(std::move(cell));
}

bool NoteBody::isFault() const { return cell_->unread; }

std::int64_t NoteBody::readAtRevision() const { return cell_->revision; }

const std::optional<QString>& NoteBody::value() const {
    Cell& cell = *cell_;
    if (!cell.reader) return cell.value;
    if (cell.unread) {
        cell.value = cell.reader->read(cell.row, &cell.revision, &cell.unreadable);
        cell.unread = false;
    }
    const size_t bytes = cell.value ? static_cast<size_t>(cell.value->size()) * sizeof(QChar) : 0;
    for (const std::shared_ptr<void>& dropped : cell.reader->keep(cell_, bytes)) static_cast<Cell*>(dropped.get())->drop();
    return cell.value;
}

std::optional<QString> NoteBody::valueWithoutKeeping(bool* unreadable) const {
    if (!cell_->unread) {
        const std::optional<QString>& read = value();
        if (unreadable) *unreadable = cell_->unreadable;
        return read;
    }
    std::int64_t revision = -1;
    return cell_->reader->read(cell_->row, &revision, unreadable);
}

const QByteArray& NoteBody::packedLines() const {
    if (cell_->lines.isNull())
        cell_->lines = settled(packBodyLines(bodyLines(cell_->value.value_or(QStringLiteral("\n")))));
    return cell_->lines;
}

BodyLines NoteBody::lines() const { return unpackBodyLines(packedLines()); }

void PrintTo(const NoteBody& body, std::ostream* os) {
    if (body.has_value())
        *os << '"' << body->left(80).toStdString() << '"';
    else
        *os << "<none>";
}
