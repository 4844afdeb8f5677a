/*
 * Parses each JSON grammar table in the source tree and pairs it with the catalog entry of the
 * same display name. Failed checks are recorded without ending the load, so a file that does not
 * parse still yields an element, with empty tables.
 */
#include "tests/highlight/grammars/grammar_data.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

std::vector<grammar_data> load_all_grammar_data() {
    const char* source = std::getenv("QUILLARIUM_SOURCE_DIR");
    EXPECT_NE(source, nullptr) << "QUILLARIUM_SOURCE_DIR is not set";
    std::vector<grammar_data> all;
    // EXPECT_NE does not return, and going on with null would build a path from the filesystem
    // root.
    if (source == nullptr) return all;
    QDir dir(QString::fromUtf8(source) + "/highlight/grammars/data");
    for (const QString& name : dir.entryList({"*.json"}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError)
            << name.toStdString() << ": " << error.errorString().toStdString();
        grammar_data data{name, doc.object(), nullptr};
        const QByteArray display = data.tables["name"].toString().toUtf8();
        for (const grammar_catalog_entry& entry : grammar_catalog()) {
            if (std::strcmp(entry.display_name, display.constData()) == 0) data.entry = &entry;
        }
        all.push_back(data);
    }
    return all;
}
