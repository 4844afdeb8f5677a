/*
 * Holds the sorted list of language names and looks up positions in it.
 */
#include "app/notes/language_names.h"

#include <algorithm>

const QStringList& languageNames() {
    // Never freed, so the reference stays valid until the program ends.
    static const QStringList* names = [] {
        QStringList others = {
            "Batch", "C#", "C++", "Clojure", "CoffeeScript", "CSS", "Dockerfile", "F#", "Go", "Handlebars",
            "HTML", "INI", "Java", "JavaScript", "Less", "Lua", "Markdown", "MySQL", "Objective-C", "Perl",
            "pgSQL", "PHP", "Pug", "Python", "R", "Redis", "Redshift", "Ruby", "Rust", "Scheme",
            "Scratch", "SCSS", "Shell", "Solidity", "SQL", "Swift", "TypeScript", "Visual Basic", "XML", "YAML",
        };
        // Compared in lower case, pgSQL falls between Perl and PHP instead of after YAML.
        std::stable_sort(others.begin(), others.end(),
                         [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
        // Added after the sort so that it stays at 0, the index languageIndex falls back to.
        others.prepend(QStringLiteral("Plain Text"));
        return new QStringList(others);
    }();
    return *names;
}

qint64 languageIndex(const std::optional<QString>& language) {
    if (!language) {
        return 0;
    }
    // The match is case-sensitive: "python" is not found and gives 0.
    const qsizetype index = languageNames().indexOf(*language);
    return index < 0 ? 0 : index;
}
