#pragma once
#include "store/note.h"

#include <QString>
#include <optional>

// A note as the exchange files carry it: no pin state. Dates are
// milliseconds since 1970-01-01 UTC.
struct CodableNote {
    QString id;
    double createdAt = 0;
    double modifiedAt = 0;
    QString body;
    QString language;
    std::optional<QString> title;

    // From a stored note; absent required fields read as "" and 0.
    static CodableNote init(const Note& note);
    // The same with the body already read.
    static CodableNote init(const Note& note, const std::optional<QString>& body);
    friend bool operator==(const CodableNote&, const CodableNote&) = default;
};

// Whether milliseconds since 1970 fall from the year 1 to the year 9999
// (UTC): the dates a note's row and the exchange files can show as a date.
bool isShowableDate(double milliseconds);
