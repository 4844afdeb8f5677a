/*
 * Splits a version text into parts and orders versions part by part, with digit runs counted by
 * value. The constructor fills the parts only if the text fits the pattern; compare() parses its
 * argument the same way and passes differing parts to numericAwareCompare(). The member clean()
 * changes only versionStr and leaves the parts as they were.
 */
#include "settings/semver.h"

#include "settings/replacing_regex.h"

#include <QRegularExpression>

namespace {

const QRegularExpression& versionPattern() {
    static const QRegularExpression pattern(Semver::SemVerRegexp);
    return pattern;
}

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Compares two digit runs by value, without converting (runs may be long).
int compareDigitRuns(QStringView a, QStringView b) {
    while (a.size() > 1 && a.front() == u'0') a = a.mid(1);
    while (b.size() > 1 && b.front() == u'0') b = b.mid(1);
    // Without leading zeros the longer run is the larger number, so 10 beats 9 by length; runs of
    // equal length order correctly as text. One digit is kept above, so "000" equals "0".
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

int numericAwareCompare(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            qsizetype endA = i;
            while (endA < a.size() && isAsciiDigit(a[endA])) ++endA;
            qsizetype endB = j;
            while (endB < b.size() && isAsciiDigit(b[endB])) ++endB;
            const int order = compareDigitRuns(QStringView(a).mid(i, endA - i), QStringView(b).mid(j, endB - j));
            if (order != 0) return order;
            // Equal runs may differ in length, so each index moves on its own: "01a" against "1a"
            // advances by 2 and by 1.
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j]) return a[i].unicode() < b[j].unicode() ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

Semver::Semver(const QString& version) : versionStr(version) {
    // versionStr keeps the text even when the parts stay empty. In compare(), empty parts sort
    // below filled ones, and two unfit texts are equal.
    if (!versionPattern().match(versionStr).hasMatch()) return;
    const QStringList pieces = versionStr.split(VERSION_DELIMITER);
    major = pieces.value(0);
    minor = pieces.value(1);
    patch = pieces.value(2);
    const QStringList preParts = versionStr.split(PRERELEASE_DELIMITER);
    if (preParts.size() >= 2) pre = preParts[1];
    const QStringList buildParts = versionStr.split(BUILD_DELIMITER);
    if (buildParts.size() >= 2) build = buildParts[1];
}

int Semver::compare(const QString& other) const {
    const Semver o(other);
    const std::pair<const QString*, const QString*> pairs[] = {
        {&major, &o.major}, {&minor, &o.minor}, {&patch, &o.patch}};
    // The first part that differs by value decides: 1.10.0 against 1.9.5 ties on major, then 10
    // against 9 gives 1.
    for (const auto& [mine, theirs] : pairs) {
        if (*mine == *theirs) continue;
        const int order = numericAwareCompare(*mine, *theirs);
        // Equal by value but spelled differently (01 and 1): the same number.
        if (order != 0) return order;
    }
    return 0;
}

bool Semver::isValid(const QString& version) {
    // Nothing is stripped before the test, so "v1.2.3" is not valid.
    return versionPattern().match(Semver(version).versionStr).hasMatch();
}

QString Semver::clean(const QString& version) { return Semver(version).clean(); }

QString Semver::clean() {
    qsizetype start = 0;
    qsizetype end = versionStr.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(versionStr[start])) ++start;
    while (end > start && blank(versionStr[end - 1])) --end;
    // The trimmed text is stored with its prefix, which only the result loses: " v1.2.3 " leaves
    // "v1.2.3" here and returns "1.2.3".
    versionStr = versionStr.mid(start, end - start);
    return replacingRegex(versionStr, QStringLiteral("^[=v]+"), QString());
}
