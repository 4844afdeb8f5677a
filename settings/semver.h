#pragma once
#include <QString>

// A version text taken apart along the shape of Semantic Versioning:
// major.minor.patch, an optional pre-release after "-", optional build
// metadata after "+". Ordering compares major, minor and patch only, each
// as text with numbers inside compared by value; pre and build take no part.
class Semver {
public:
    static inline const QString SemVerRegexp = QStringLiteral(
        R"(\A(\d+\.\d+\.\d+)(-([0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*))?(\+([0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*))?\Z)");
    QString major;
    QString minor;
    QString patch;  // keeps a suffix up to the next ".": 1.2.3-beta.1 gives 3-beta
    QString pre;
    QString build;
    QString versionStr;
    static inline const QString BUILD_DELIMITER = QStringLiteral("+");
    static inline const QString PRERELEASE_DELIMITER = QStringLiteral("-");
    static inline const QString VERSION_DELIMITER = QStringLiteral(".");
    static inline const QString IGNORE_PREFIX = QStringLiteral("v");
    static inline const QString IGNORE_EQ = QStringLiteral("=");

    Semver() = default;
    // A text that does not fit the pattern leaves every part empty.
    explicit Semver(const QString& version);

    static QString typeVersion() { return QStringLiteral("1.0.0"); }

    // -1, 0 or 1: how this version sorts against other.
    int compare(const QString& other) const;

    static bool isValid(const QString& version);
    // Strips spaces and tabs (kept in versionStr) and a leading run of "="
    // and "v" in either case.
    static QString clean(const QString& version);
    QString clean();

    static bool isGreater(const QString& a, const QString& b) { return Semver(a).compare(b) > 0; }
    static bool isLess(const QString& a, const QString& b) { return Semver(a).compare(b) < 0; }
    static bool isGreaterOrEqual(const QString& a, const QString& b) { return Semver(a).compare(b) >= 0; }
    static bool isLessOrEqual(const QString& a, const QString& b) { return Semver(a).compare(b) <= 0; }
    static bool isEqual(const QString& a, const QString& b) { return Semver(a).compare(b) == 0; }
};

// Text order in which runs of ASCII digits compare by their value (leading
// zeros do not count) and other characters by code; a proper prefix sorts
// first. -1, 0 or 1.
int numericAwareCompare(const QString& a, const QString& b);
