/*
 * Replaces the matches of a pattern by joining the text between them with a template expanded for
 * each match. replacingRegex() compiles the pattern on every call and walks the matches from left
 * to right, while expandTemplate() turns group references into captured text.
 */
#include "settings/replacing_regex.h"

#include "platform/log.h"

namespace {

// The template for one match: "$12" takes as many digits as still name a
// group, "\x" is a literal x, a "$" without a digit stays as it is.
QString expandTemplate(const QString& templ, const QRegularExpressionMatch& match, int groups) {
    QString out;
    for (qsizetype i = 0; i < templ.size(); ++i) {
        const QChar c = templ[i];
        // A backslash at the very end has nothing to escape and is copied as it is.
        if (c == u'\\' && i + 1 < templ.size()) {
            out += templ[++i];
        } else if (c == u'$' && i + 1 < templ.size() && templ[i + 1].isDigit() && templ[i + 1].unicode() < 128) {
            int group = templ[++i].digitValue();
            // With 3 groups "$12" inserts group 1 followed by a literal 2, because 12 exceeds 3;
            // with 12 groups it inserts group 12.
            while (i + 1 < templ.size() && templ[i + 1].unicode() < 128 && templ[i + 1].isDigit() &&
                   group * 10 + templ[i + 1].digitValue() <= groups) {
                group = group * 10 + templ[++i].digitValue();
            }
            // "$0" is the whole match. "$5" with only 2 groups inserts nothing, though its
            // characters are consumed.
            if (group <= groups) out += match.captured(group);
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

bool regexHasMatch(const QRegularExpression& expression, const QString& string) {
    return expression.match(string).hasMatch();
}

QString replacingRegex(const QString& string, const QString& pattern, const QString& templ) {
    const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
    if (!expression.isValid()) {
        platform::printLine(QStringLiteral("Invalid regular expression \"%1\": %2 at offset %3")
                                .arg(pattern, expression.errorString())
                                .arg(expression.patternErrorOffset())
                                .toStdString());
        return string;
    }
    if (!regexHasMatch(expression, string)) return string;
    const int groups = expression.captureCount();
    QString out;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = expression.globalMatch(string);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Copies the text between the end of the previous match and the start of this one.
        out += QStringView(string).mid(last, match.capturedStart() - last);
        out += expandTemplate(templ, match, groups);
        last = match.capturedEnd();
    }
    out += QStringView(string).mid(last);
    return out;
}
