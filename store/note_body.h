#pragma once
#include "platform/exact_utf8.h"
#include "store/body_lines.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace store_detail {
class BodyReader;
}

// A note's body, used like std::optional<QString>. A fetched note's body is
// read from the store the first time its value is asked for (a fault), then
// shared by every copy of the note while it is among the bodies read last
// (BodyReader), after which it is a fault again; until read only the lines
// the note list shows are held. Assigning a value replaces it for this copy
// only, and an assigned value is always kept. A reference to a read value
// stays valid until another body is read.
class NoteBody {
public:
    NoteBody() : NoteBody(std::optional<QString>()) {}
    NoteBody(std::nullopt_t) : NoteBody() {}
    NoteBody(std::optional<QString> value);
    NoteBody(const QString& value) : NoteBody(std::optional<QString>(value)) {}
    NoteBody(QString&& value) : NoteBody(std::optional<QString>(std::move(value))) {}
    NoteBody(const char* utf8) : NoteBody(platform::fromUtf8Exactly(utf8)) {}
    // The body of `row`, read through `reader` when first asked for;
    // `lines` are its list lines as the store keeps them (packBodyLines).
    static NoteBody fault(std::shared_ptr<store_detail::BodyReader> reader, std::int64_t row,
                          QByteArray lines);

    // Whether the value is still to be read.
    bool isFault() const;
    // The revision of its note's row when the value was read from the
    // store; -1 for a value not read from it (or not yet, or dropped).
    std::int64_t readAtRevision() const;
    const std::optional<QString>& value() const;
    // The value, without keeping a value still to be read: for a pass over
    // many notes (export) that must not hold them all. *unreadable: the
    // value is only the words that stand for a body the store holds
    // damaged (store_detail::BodyReader::kUnreadableBody).
    std::optional<QString> valueWithoutKeeping(bool* unreadable = nullptr) const;
    operator const std::optional<QString>&() const { return value(); }
    bool has_value() const { return value().has_value(); }
    explicit operator bool() const { return has_value(); }
    const QString& operator*() const { return *value(); }
    const QString* operator->() const { return &*value(); }
    QString value_or(const QString& fallback) const { return value().value_or(fallback); }
    void reset() { *this = NoteBody(); }

    // The list's lines of the body (an absent body counts as one line
    // feed), without reading a fault.
    BodyLines lines() const;
    // The same, packed as the store keeps them.
    const QByteArray& packedLines() const;
    // Same value for certain without looking at it: copies of one body.
    bool isSameBodyAs(const NoteBody& other) const { return cell_ == other.cell_; }

    friend bool operator==(const NoteBody& a, const NoteBody& b) {
        return a.isSameBodyAs(b) || a.value() == b.value();
    }
    friend bool operator==(const NoteBody& a, const std::optional<QString>& b) { return a.value() == b; }
    friend bool operator==(const NoteBody& a, const QString& b) { return a.value() == b; }
    friend bool operator==(const NoteBody& a, const char* b) { return a.value() == platform::fromUtf8Exactly(b); }

private:
    struct Cell;
    explicit NoteBody(std::shared_ptr<Cell> cell) : cell_(std::move(cell)) {}
    std::shared_ptr<Cell> cell_;
};

void PrintTo(const NoteBody& body, std::ostream* os);
