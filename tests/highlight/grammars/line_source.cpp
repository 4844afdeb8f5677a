/*
 * Makes input lines for the grammar tests, either at random or from a stored sample. The
 * constructor fills a pool with the grammar's words and fixed punctuation; pieces joins entries
 * drawn from it, while bytes ignores it. Both draw from one random engine, so a seed repeats its
 * lines only for the same order of calls. sample_lines stands apart: it finds the language in an
 * index file and splits the file named there.
 */
#include "tests/highlight/grammars/line_source.h"

#include <QFile>
#include <QJsonArray>
#include <QString>
#include <cstdlib>

namespace {

// Pieces that open and close the constructs of most grammars.
const char* const punctuation[] = {
    "\"", "'", "`", "\"\"\"", "'''", "(", ")", "[", "]", "{", "}", "{{", "}}", "<", ">", "</", "/>", "<!--",
    "-->", "/*", "*/", "//", "#", "--", "--[[", "]]", "--[==[", "\\", "\\\"", "$", "${", "$(", "@", "@{", "%",
    "=", "==", ":", "::", ";", ",", ".", "..", "*", "**", "+", "-", "|", "&", "!", "?", "~", "^", " ", "  ",
    "\t", "0x1F", "1.5e-3", "0b101", "017", "42L", "r\"", "R\"x(", ")x\"", "@\"", "$\"", "<<EOF", "EOF", "=begin",
    "=end", "```", "~~~", "---", "***", "> ", "- ", "1. ", "[a](b)", "<script>", "</script>", "<style>",
    "</style>", "<div class=\"", "\\u00e9", "é", "日本", "\xf0\x9f\x98\x80"};

}  // namespace

LineSource::LineSource(const QJsonObject& tables, unsigned seed) : random_(seed) {
    const QJsonObject lists = tables["word_lists"].toObject();
    for (const QString& name : lists.keys()) {
        for (const QJsonValue& word : lists[name].toArray()) words_.push_back(word.toString().toStdString());
    }
    // These also keep the pool from being empty for a grammar without word lists, as pick needs a
    // bound of at least 1.
    for (const char* piece : punctuation) words_.emplace_back(piece);
    words_.emplace_back("identifier");
}

std::string LineSource::pieces(size_t count) {
    std::string line;
    for (size_t i = 0; i < count; ++i) line += words_[pick(words_.size())];
    return line;
}

std::string LineSource::bytes(size_t count) {
    std::string line;
    // A line-end byte is dropped without being counted, so the loop runs until count bytes are
    // kept.
    while (line.size() < count) {
        const char byte = static_cast<char>(pick(256));
        if (byte != '\n' && byte != '\r') line += byte;
    }
    return line;
}

std::vector<std::string> sample_lines(const char* display_name) {
    const char* source = std::getenv("QUILLARIUM_SOURCE_DIR");
    if (source == nullptr) return {};
    const QString folder = QString::fromUtf8(source) + "/tests/highlight/golden/";
    QFile index(folder + "languages.tsv");
    if (!index.open(QIODevice::ReadOnly)) return {};
    QString file;
    for (const QByteArray& row : index.readAll().split('\n')) {
        const QList<QByteArray> fields = row.split('\t');
        if (fields.size() == 2 && fields[0] == display_name) file = QString::fromUtf8(fields[1]);
    }
    QFile sample(folder + file);
    if (file.isEmpty() || !sample.open(QIODevice::ReadOnly)) return {};
    const std::string text = sample.readAll().toStdString();
    // Starts with one empty line, so an empty sample gives one line, and a final line end adds an
    // empty last one.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // Skips the LF of a CR LF, which would otherwise add an empty line.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    return lines;
}
