#pragma once
#include "store/note_body.h"

#include <QString>
#include <memory>
#include <optional>

class NoteContext;

// One note as a context holds it. The fields are plain values: assign them
// and save the context; the context finds what changed by comparing with
// what it last read or wrote. Dates are milliseconds since 1970-01-01 UTC,
// kept as doubles so fractions of a millisecond survive a round trip.
struct Note {
    std::optional<QString> id;
    std::optional<QString> title;
    NoteBody body;  // read from the store when first asked for
    std::optional<QString> language;
    std::optional<double> createdAt;
    std::optional<double> modifiedAt;
    bool pinned = false;

    // Inserts an empty note into the context (the fields are filled later).
    static std::shared_ptr<Note> init(NoteContext& context);
    // Inserts a note into the context and assigns id, createdAt, modifiedAt,
    // body, language and title in that order; pinned stays false. Does not save.
    static std::shared_ptr<Note> init(NoteContext& context, const QString& id, double createdAt,
                                      double modifiedAt, const QString& body,
                                      const QString& language, const QString& title);
};

using NotePtr = std::shared_ptr<Note>;
