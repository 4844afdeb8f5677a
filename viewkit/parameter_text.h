#pragma once
#include <QString>
#include <QStringList>
#include <algorithm>
#include <concepts>
#include <utility>

namespace viewkit {

// Strings compare as canonically equivalent texts (an "é" typed as one code
// point equals "e" plus a combining accent).
bool sameText(const QString& a, const QString& b);

// The string of a Parameters record. It is a QString in every other way, but
// a record's defaulted == compares it by canonical equivalence, so writing
// the same text in another normalisation form runs no update.
class Text : public QString {
public:
    using QString::QString;
    Text() = default;
    Text(const QString& text) : QString(text) {}
    Text(QString&& text) : QString(std::move(text)) {}
    // A template, so that it takes two Text values only and never competes
    // with QString's own comparisons (Text == "literal" stays QString's).
    template <std::same_as<Text> T>
    friend bool operator==(const T& a, const T& b) {
        return sameText(a, b);
    }
};

// A list of strings in a Parameters record: equal counts, then element by
// element as Text.
class TextList : public QStringList {
public:
    using QStringList::QStringList;
    TextList() = default;
    TextList(const QStringList& list) : QStringList(list) {}
    TextList(QStringList&& list) : QStringList(std::move(list)) {}
    template <std::same_as<TextList> T>
    friend bool operator==(const T& a, const T& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameText);
    }
};

}  // namespace viewkit
