/*
 * Checks the export and import of notes as JSON and CSV, from the exact bytes of the encoders up
 * to whole files. One small fixture of awkward notes feeds the encoder tests and the round trip
 * through two stores. A table of damaged or unusual files then shows that an import gives an error
 * and stores nothing, or succeeds and counts what it skipped. The remaining tests look at size and
 * steps: large files, exports and imports done piece by piece, files too big for the limit or for
 * memory, and paths that are not regular files.
 */
#include "store/notes_csv.h"
#include "store/notes_exchange_files.h"
#include "store/notes_json.h"
#include "store_fixture.h"
#include "tests/support/peak_memory.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <cstring>
#include <fstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <tuple>
#include <unistd.h>

namespace {

// Commas, quotes, both line ends, non-ASCII, emoji, "/", a control byte,
// an absent and an empty title, whole and fractional milliseconds.
std::vector<CodableNote> fixture() {
    // The date 1e16 is large enough to be written with an exponent. As a modifiedAt it also puts
    // C3 at the head when the notes are listed from a store, ahead of A1 and B2.
    return {
        {"A1", 1700000000000.0, 1700000000123.456, "He said \"hi\", then left\nnext line\r\nend",
         "Plain Text", QString::fromUtf8("Café, ☕ \"quoted\"")},
        {"B2", 1.5, 2, QString::fromUtf8("emoji 😀 and / slash \x01 tab\t"), "Swift", std::nullopt},
        {"C3", 0, 1e16, "", "Rust", QString("")},
    };
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because the fatal assertions inside leave with a bare return. The file is closed on
// return, so a reader started afterwards sees all the bytes.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Pins the CSV layout: a bare header, then records whose fields are all quoted, numbers included,
// with inner quotes doubled. No line end follows the last record. The absent title of B2 and the
// empty one of C3 both come out as "", so this format cannot tell them apart.
TEST(NotesCsv, BytesOfTheFixture) {
    const QByteArray expected =
        "id,createdAt,modifiedAt,language,title,body\n"
        "\"A1\",\"1700000000000.0\",\"1700000000123.456\",\"Plain Text\","
        "\"Caf\xc3\xa9, \xe2\x98\x95 \"\"quoted\"\"\",\"He said \"\"hi\"\", then left\nnext line\r\nend\"\n"
        "\"B2\",\"1.5\",\"2.0\",\"Swift\",\"\",\"emoji \xf0\x9f\x98\x80 and / slash \x01 tab\t\"\n"
        "\"C3\",\"0.0\",\"1e+16\",\"Rust\",\"\",\"\"";
    EXPECT_EQ(encodeNotesCsv(fixture()), expected);
    EXPECT_EQ(encodeNotesCsv({}), "id,createdAt,modifiedAt,language,title,body");
}

// Whole numbers get ".0", while numbers written with an exponent stay without a fraction, as in
// 1e+16. Reading the text back must give the identical double, so comparing for equality is right
// here.
TEST(NotesCsv, NumbersAreShortestRoundTripWithAFraction) {
    const std::pair<double, const char*> cases[] = {
        {0, "0.0"},         {-5, "-5.0"},         {0.1, "0.1"},
        {1700000000000.0, "1700000000000.0"},     {1700000000000.5, "1700000000000.5"},
        {1700000000123.456, "1700000000123.456"}, {9007199254740991.0, "9007199254740991.0"},
        {1e16, "1e+16"},    {1e-7, "1e-07"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(csvNumber(value), QString(text)) << text;
        EXPECT_EQ(csvNumber(value).toDouble(), value) << text;
    }
}

TEST(NotesCsv, AnIndependentReaderGetsTheSameFields) {
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty()) GTEST_SKIP() << "python3 is not installed";
    testsupport::TempDir dir;
    const QString path = QString::fromStdString(dir.file("notes.csv"));
    writeFile(path, encodeNotesCsv(fixture()));

    QProcess reader;
    // The newline='' argument keeps Python from turning the \r\n inside a field into \n, which
    // would look like a fault of the encoder. json.dumps escapes non-ASCII characters, so the
    // output does not depend on the encoding of the pipe.
    reader.start(python, {"-c",
                          "import csv, json, sys\n"
                          "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                          "    print(json.dumps(list(csv.reader(f))))\n",
                          path});
    ASSERT_TRUE(reader.waitForFinished(60000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].toArray().toVariantList(),
              QVariantList({"id", "createdAt", "modifiedAt", "language", "title", "body"}));
    const auto notes = fixture();
    for (size_t i = 0; i < notes.size(); ++i) {
        // Row 0 is the header, so note i stands in row i + 1, and three notes make the four rows
        // asserted above.
        const QJsonArray row = rows[static_cast<qsizetype>(i) + 1].toArray();
        ASSERT_EQ(row.size(), 6);
        EXPECT_EQ(row[0].toString(), notes[i].id);
        EXPECT_EQ(row[1].toString().toDouble(), notes[i].createdAt);
        EXPECT_EQ(row[2].toString().toDouble(), notes[i].modifiedAt);
        EXPECT_EQ(row[3].toString(), notes[i].language);
        // CSV gives an absent title back as an empty field, so the expected value is brought to
        // the same form first.
        EXPECT_EQ(row[4].toString(), notes[i].title.value_or(QString()));
        EXPECT_EQ(row[5].toString(), notes[i].body);
    }
}

TEST(NotesJson, BytesOfTheFixture) {
    // Key order carries no meaning; ours is alphabetical.
    const QByteArray expected =
        "[{\"body\":\"He said \\\"hi\\\", then left\\nnext line\\r\\nend\",\"createdAt\":1700000000000,"
        "\"id\":\"A1\",\"language\":\"Plain Text\",\"modifiedAt\":1700000000123.456,"
        "\"title\":\"Caf\xc3\xa9, \xe2\x98\x95 \\\"quoted\\\"\"},"
        "{\"body\":\"emoji \xf0\x9f\x98\x80 and \\/ slash \\u0001 tab\\t\",\"createdAt\":1.5,"
        "\"id\":\"B2\",\"language\":\"Swift\",\"modifiedAt\":2},"
        "{\"body\":\"\",\"createdAt\":0,\"id\":\"C3\",\"language\":\"Rust\",\"modifiedAt\":1e+16,"
        "\"title\":\"\"}]";
    EXPECT_EQ(encodeNotesJson(fixture()), expected);
    EXPECT_EQ(encodeNotesJson({}), "[]");
}

TEST(NotesJson, DecodingGivesBackWhatWasEncoded) {
    QString error;
    const auto decoded = decodeNotesJson(encodeNotesJson(fixture()), &error);
    ASSERT_TRUE(decoded) << error.toStdString();
    // Equality covers the titles too, so the absent one of B2 and the empty one of C3 must still
    // differ after the round trip.
    EXPECT_EQ(*decoded, fixture());
}

// U+FEFF is a character of the note, wherever it stands: it leads each
// text field here, stands alone in one and comes twice in another.
TEST(NotesExchange, ALeadingZeroWidthNoBreakSpaceRoundTrips) {
    // Built from the character code, because QString::fromUtf8 drops a leading byte-order mark.
    // The same behaviour would lose the character in a decoder that converts each string by
    // itself.
    const QString feff(QChar(0xFEFF));
    const std::vector<CodableNote> notes = {
        {feff + "id", 1, 2, feff + "body", feff + "Go", feff + "title"},
        {"only", 1, 2, feff, "Go", feff + feff + "t"},
    };
    QString error;
    const QByteArray json = encodeNotesJson(notes);
    const auto decoded = decodeNotesJson(json, &error);
    ASSERT_TRUE(decoded) << error.toStdString();
    EXPECT_EQ(*decoded, notes);

    const QByteArray csv = encodeNotesCsv(notes);
    // The expected text is split before "body" because b is a hexadecimal digit: written in one
    // literal, \xBFb would be read as one longer escape.
    EXPECT_TRUE(csv.contains("\"\xEF\xBB\xBFid\",\"1.0\",\"2.0\",\"\xEF\xBB\xBFGo\",\"\xEF\xBB\xBFtitle\",\"\xEF\xBB\xBF"
                             "body\"\n"))
        << csv.toStdString();
    EXPECT_TRUE(csv.endsWith("\"\xEF\xBB\xBF\xEF\xBB\xBFt\",\"\xEF\xBB\xBF\""));
}

// ---- files ----------------------------------------------------------------

class ExchangeFiles : public StoreFixture {
protected:
    // Gives a path inside the fixture's temporary folder; nothing is created there.
    QString file(const char* name) const { return QString::fromStdString(dir_.file(name)); }
};

TEST_F(ExchangeFiles, ExportThenImportKeepsEverythingButThePin) {
    auto source = openStore();
    auto context = source->newBackgroundContext();
    for (const CodableNote& note : fixture()) {
        NotePtr stored = Note::init(*context, note.id, note.createdAt, note.modifiedAt, note.body,
                                    note.language, note.title.value_or(QString()));
        // Note::init takes the title as a plain string, so an absent title has to be cleared
        // afterwards.
        if (!note.title) stored->title.reset();
    }
    saveContext(*context);
    auto listed = fetchNotes(*context);
    // The pin is set on the note at the head of the list, which stays at the head with it. The
    // order of the export therefore remains the order that the unpinned copies have after the
    // import.
    listed[0]->pinned = true;
    saveContext(*context);

    ASSERT_TRUE(exportNotesToJson(listed, file("notes.json")).ok);
    ASSERT_TRUE(exportNotesToCsv(listed, file("notes.csv")).ok);
    EXPECT_TRUE(readFile(file("notes.csv")).startsWith("id,createdAt,"));

    StoreError error;
    auto target = NoteStoreContainer::open(dir_.file("other.sqlite"), &error);
    ASSERT_TRUE(target);
    auto importContext = target->newBackgroundContext();
    // The import commits by itself: the new context below finds the notes without a saveContext
    // call in between.
    const ImportResult result = importNotesFromJson(*importContext, file("notes.json"));
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.imported, 3);

    auto check = target->newBackgroundContext();
    const auto imported = fetchNotes(*check);
    ASSERT_EQ(imported.size(), listed.size());
    for (size_t i = 0; i < imported.size(); ++i) {
        EXPECT_FALSE(imported[i]->pinned);
        CodableNote expected = CodableNote::init(*listed[i]);
        expected.title = expected.title.value_or(QString());  // an absent title comes back as ""
        // Compares position by position, which works because both stores list by the same dates.
        // CodableNote carries no pin, so the pin is checked separately above.
        EXPECT_EQ(CodableNote::init(*imported[i]), expected) << i;
    }
}

TEST_F(ExchangeFiles, AFailedExportSaysSoAndLeavesNoFile) {
    writeFile(file("plain-file"), "x");
    // One path lies in a folder that does not exist, the other treats a plain file as a folder.
    // Neither can be created, and the message has to name the full path.
    for (const QString& path : {file("missing-folder/notes.csv"), file("plain-file/notes.csv")}) {
        const ExportResult result = exportNotesToCsv({}, path);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.error.contains(path)) << result.error.toStdString();
    }
    // Only the file written here, no temporary left over.
    EXPECT_EQ(QDir(QString::fromStdString(dir_.path())).entryList(QDir::Files | QDir::Hidden),
              QStringList{"plain-file"});
}

TEST_F(ExchangeFiles, ExportReplacesAnExistingFileWhole) {
    // The old content is much longer than the new two bytes. Writing over it in place without
    // cutting it off would leave a tail of x characters.
    writeFile(file("notes.json"), QByteArray(10000, 'x'));
    ASSERT_TRUE(exportNotesToJson({}, file("notes.json")).ok);
    EXPECT_EQ(readFile(file("notes.json")), "[]");
}

struct BadImportCase {
    const char* name;
    QByteArray content;
    const char* error;  // empty: the import succeeds
    // Notes newly stored by the import. Together with the one note stored beforehand this gives
    // the count expected in the store.
    int imported;
    // Records left out because their id is already in the store or came earlier in the same file.
    int skipped;
};

void PrintTo(const BadImportCase& c, std::ostream* os) { *os << c.name; }

// The byte positions in the table below depend on this exact text. After a leading "[" the
// createdAt number starts at byte 27, the opening quote of the body value stands at 77 and the
// closing brace at 99, so a change here shifts the positions expected there.
const QByteArray kGood =
    R"({"id":"NEW-1","createdAt":1700000000000,"modifiedAt":1700000000000.5,"body":"b","language":"Swift"})";

// Works on a copy, so kGood stays as it is. QByteArray::replace changes every occurrence, so the
// pattern must be unique: "1700000000000," with its comma meets createdAt only, since modifiedAt
// goes on with ".5". A pattern that does not occur leaves the record unchanged.
QByteArray record(const char* replaceFrom, const char* replaceTo) {
    return QByteArray(kGood).replace(replaceFrom, replaceTo);
}

class ImportFile : public ExchangeFiles, public ::testing::WithParamInterface<BadImportCase> {};

TEST_P(ImportFile, GivesAClearErrorOrSkipsAndNeverAPartialImport) {
    auto store = openStore();
    {
        auto context = store->newBackgroundContext();
        // A note is already stored, so the final count also shows that a refused file leaves
        // existing data alone, and one row can repeat its id.
        addNote(*context, "STORED", 1);
        saveContext(*context);
    }
    writeFile(file("in.json"), GetParam().content);
    auto context = store->newBackgroundContext();
    const ImportResult result = importNotesFromJson(*context, file("in.json"));

    const QString expectedError = QString::fromUtf8(GetParam().error);
    EXPECT_EQ(result.ok, expectedError.isEmpty());
    // For rows that succeed the expected text is empty, and contains() is then true for any error;
    // the check on result.ok above decides those.
    EXPECT_TRUE(result.error.contains(expectedError)) << result.error.toStdString();
    EXPECT_EQ(result.imported, GetParam().imported);
    EXPECT_EQ(result.skipped, GetParam().skipped);
    auto check = store->newBackgroundContext();
    // Reads through a new context, so notes that were only pending in the import's own context
    // would not be counted.
    EXPECT_EQ(fetchNotes(*check).size(), static_cast<size_t>(1 + GetParam().imported));
}

// Several rows put a good record before the bad one and still expect 0 imported, so a file is
// taken whole or not at all. The positions follow from kGood: in "a\lb the quote is byte 77, the a
// is 78 and the backslash 79, and a key added in place of the closing brace starts at 100, after
// its comma. The first and last dates allowed pass, while one millisecond before the first is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Table, ImportFile,
    ::testing::Values(
        BadImportCase{"NotJson", "hello", "not valid JSON: illegal value at byte", 0, 0},
        // JSON, but no list.
        BadImportCase{"TopLevelNull", "null", "The file holds no list of notes: its top level is null.", 0, 0},
        BadImportCase{"TopLevelString", " \"x\" ", "The file holds no list of notes: its top level is a string.", 0,
                      0},
        BadImportCase{"TopLevelLeadingZero", "01",
                      "The file is not valid JSON: the number \"01\", which JSON does not allow at byte 0.", 0, 0},
        BadImportCase{"TwoTopLevelValues", "1,2", "not valid JSON: illegal value at byte 1", 0, 0},
        BadImportCase{"CreatedAtBeyondTheYear9999", "[" + kGood + "," + record("NEW-1\",\"createdAt\":1700000000000", "X\",\"createdAt\":1e308") + "]",
                      "note 2 (id \"X\"), key \"createdAt\": 1e+308 is not a date from the year 1 to 9999", 0, 0},
        BadImportCase{"CreatedAtBeforeTheYear1", "[" + record("1700000000000,", "-62135596800001,") + "]",
                      "note 1 (id \"NEW-1\"), key \"createdAt\": -62135596800001 is not a date from the year 1 to 9999",
                      0, 0},
        // The modification date only orders the list.
        BadImportCase{"FirstAndLastShowableDatesAndAnyModifiedAtImport",
                      "[" + record("1700000000000,", "-62135596800000,") + "," +
                          record("NEW-1\",\"createdAt\":1700000000000", "NEW-2\",\"createdAt\":253402300799999")
                              .replace("1700000000000.5", "1e308") +
                          "]",
                      "", 2, 0},
        BadImportCase{"EmptyFile", "", "The file is empty.", 0, 0},
        BadImportCase{"TopLevelObject", kGood, "top level is an object", 0, 0},
        BadImportCase{"TopLevelNumber", "[1]", "note 1: expected an object", 0, 0},
        BadImportCase{"MissingLanguage", "[" + kGood + "," + record(",\"language\":\"Swift\"", "") + "]",
                      "note 2, key \"language\": missing", 0, 0},
        BadImportCase{"IdNotAString", "[" + record("\"NEW-1\"", "7") + "]",
                      "note 1, key \"id\": expected a string", 0, 0},
        BadImportCase{"DateAsString", "[" + record("1700000000000,", "\"1700000000000\",") + "]",
                      "note 1, key \"createdAt\": expected a finite number", 0, 0},
        BadImportCase{"HugeDate", "[" + record("1700000000000,", "1e999,") + "]",
                      "not valid JSON: illegal number", 0, 0},
        BadImportCase{"NaNDate", "[" + record("1700000000000,", "NaN,") + "]", "not valid JSON", 0, 0},
        BadImportCase{"TitleNotAString", "[" + record("}", ",\"title\":5}") + "]",
                      "note 1, key \"title\": expected a string or null", 0, 0},
        BadImportCase{"TruncatedFile", "[" + kGood.left(40), "not valid JSON", 0, 0},
        BadImportCase{"NullTitleAndUnknownKeysImport",
                      "[" + record("}", ",\"title\":null,\"pinned\":true}") + "]", "", 1, 0},
        BadImportCase{"StoredAndRepeatedIdsAreSkipped",
                      "[" + record("NEW-1", "STORED") + "," + kGood + "," + kGood + "]", "", 1, 2},
        BadImportCase{"EmptyArrayImportsNothing", "[]", "", 0, 0},
        // QJsonDocument takes these, but they are not JSON and would change the text.
        BadImportCase{"UnknownEscape", "[" + record("\"b\"", R"("a\lb\ c")") + "]",
                      "unknown escape \"\\l\" inside a string at byte 79", 0, 0},
        BadImportCase{"RawControlByte", "[" + record("\"b\"", "\"a\tb\"") + "]",
                      "raw control character (0x09) inside a string at byte 79", 0, 0},
        BadImportCase{"ByteOrderMark", "\xEF\xBB\xBF[" + kGood + "]", "a byte-order mark at byte 0", 0, 0},
        BadImportCase{"KeyGivenTwice", "[" + record("}", R"(,"b\u006fdy":"again"})") + "]",
                      "the key \"body\" given twice in one object at byte 100", 0, 0},
        BadImportCase{"UnpairedSurrogate", "[" + record("\"b\"", R"("\ud83d")") + "]",
                      "unpaired surrogate escape inside a string at byte 78", 0, 0},
        BadImportCase{"NumberEndingInAPoint", "[" + record("1700000000000,", "1700000000000.,") + "]",
                      "the number \"1700000000000.\", which JSON does not allow at byte 27", 0, 0},
        BadImportCase{"EveryJsonEscapeAndRepeatedKeysInTwoObjectsImport",
                      "[" + record("\"b\"", R"("\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00")") + "," +
                          record("NEW-1", "NEW-2") + "]",
                      "", 2, 0}),
    [](const ::testing::TestParamInfo<BadImportCase>& info) { return std::string(info.param.name); });

TEST_F(ExchangeFiles, AFiftyMegabyteFileImportsWhole) {
    std::vector<CodableNote> notes;
    // QString shares its buffer between copies, so the thousand notes hold this text once until
    // they are encoded.
    const QString body(50000, QLatin1Char('z'));
    for (int i = 0; i < 1000; ++i)
        notes.push_back({QStringLiteral("BIG-%1").arg(i), 1, 2, body, "Plain Text", std::nullopt});
    writeFile(file("big.json"), encodeNotesJson(notes));
    // The bodies alone make 1000 times 50,000 = 50,000,000 bytes; the keys and other fields take
    // the file past that.
    ASSERT_GT(QFile(file("big.json")).size(), 50'000'000);

    auto store = openStore();
    auto context = store->newBackgroundContext();
    const ImportResult result = importNotesFromJson(*context, file("big.json"));
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.imported, 1000);
    auto check = store->newBackgroundContext();
    EXPECT_EQ(fetchNotes(*check).size(), 1000u);
}

// An export written a record per step, several megabytes long, reaches the
// file whole and in order in both formats.
TEST_F(ExchangeFiles, ALargeExportWrittenARecordAtATimeIsWhole) {
    auto store = openStore();
    auto context = store->newBackgroundContext();
    std::vector<CodableNote> expected;
    for (int i = 0; i < 120; ++i) {
        // Each body ends in its number, because the letters repeat after 26 notes: notes 0 and 26
        // both consist of "a". A lost, doubled or misplaced record therefore changes the bytes.
        const CodableNote note{QStringLiteral("N-%1").arg(i), 1000.0 + i, 2000.0 + i,
                               QString(40000, QLatin1Char('a' + i % 26)) + QString::number(i), "Go", QString()};
        Note::init(*context, note.id, note.createdAt, note.modifiedAt, note.body, note.language, *note.title);
        expected.insert(expected.begin(), note);  // newest first, as listed
    }
    saveContext(*context);
    const auto listed = fetchNotes(*context);
    ASSERT_EQ(listed.size(), expected.size());
    // The expected bytes come from encoding all notes at once, so the export in steps has to match
    // the encoders exactly, separators included.
    for (const auto& [format, name, bytes] :
         {std::tuple{NotesExport::Format::json, "notes.json", encodeNotesJson(expected)},
          std::tuple{NotesExport::Format::csv, "notes.csv", encodeNotesCsv(expected)}}) {
        SCOPED_TRACE(name);
        NotesExport run(listed, file(name), format);
        std::optional<ExportResult> result;
        int steps = 0;
        // A budget of 0 makes each call do as little as it can, and a result appears only when the
        // export is complete. Every call must still move forward, or this loop would not end.
        for (; !result; ++steps) result = run.step(0);
        ASSERT_TRUE(result->ok) << result->error.toStdString();
        // With 120 notes, more than 100 calls show that the work was really divided and not done
        // in one go.
        EXPECT_GT(steps, 100);
        EXPECT_GT(bytes.size(), 4'000'000);
        // Written with == inside EXPECT_TRUE, so a mismatch does not print megabytes of both
        // texts.
        EXPECT_TRUE(readFile(file(name)) == bytes);
    }
}

// Stored ids and ids met earlier in the file are skipped however the
// records fall into steps, each step in a context of its own.
TEST_F(ExchangeFiles, AnImportInStepsSkipsStoredAndRepeatedIds) {
    auto store = openStore();
    auto seedContext = store->newBackgroundContext();
    // Its body differs from what the file gives for the same id, so the final check can tell a
    // skipped record from one that overwrote the stored note.
    Note::init(*seedContext, "OLD", 1, 2, "old body", "Go", QString());
    saveContext(*seedContext);
    std::vector<CodableNote> records;
    // The body records the position in the file, from 0 to 5. A at 0, B at 2 and C at 4 are
    // imported; OLD at 1 and the repeats at 3 and 5 are skipped, which makes three of each.
    for (const char* id : {"A", "OLD", "B", "A", "C", "B"})
        records.push_back({id, 1, 2, QStringLiteral("from file %1").arg(records.size()), "Go", std::nullopt});
    NotesImport run(records);
    std::optional<ImportResult> result;
    while (!result) {
        // The context of the step before is gone by now, so A at position 3 has to be recognised
        // from what the run remembers or from the store, not from notes pending in a shared
        // context.
        auto step = store->newBackgroundContext();
        result = run.step(*step, 1e9, 1);
        // A step leaves its notes in the context it was given, and the caller saves them. The last
        // step needs this as well, which is why it comes before the loop tests the result.
        saveContext(*step);
    }
    ASSERT_TRUE(result->ok) << result->error.toStdString();
    EXPECT_EQ(result->imported, 3);
    EXPECT_EQ(result->skipped, 3);
    auto check = store->newBackgroundContext();
    QStringList bodies;
    for (const NotePtr& note : fetchNotes(*check)) bodies << note->id.value_or("") + ": " + note->body.value().value_or("");
    // The imported notes share one modification date, so sorting the texts makes the comparison
    // independent of how the list breaks ties.
    bodies.sort();
    EXPECT_EQ(bodies, QStringList({"A: from file 0", "B: from file 2", "C: from file 4", "OLD: old body"}));
}

// A file larger than a notes file can hold is refused with its size, and
// never read: the process's memory does not grow by it. The file is sparse,
// so it costs the disk nothing.
TEST_F(ExchangeFiles, AFileLargerThanANotesFileIsRefusedUnread) {
    {
        QFile huge(file("huge.json"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        // One byte above the limit, the smallest size that must be refused. The block closes the
        // file before the import opens it.
        ASSERT_TRUE(huge.write("[") == 1 && huge.resize(kLargestNotesJsonBytes + 1));
    }
    auto store = openStore();
    auto context = store->newBackgroundContext();
    const double before = testsupport::peakResidentMegabytes();
    const ImportResult result = importNotesFromJson(*context, file("huge.json"));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, notesJsonTooLarge());
    // The file is over two gigabytes, so growth below 512 megabytes rules out that it was loaded,
    // while leaving room for ordinary allocations.
    EXPECT_LT(testsupport::peakResidentMegabytes() - before, 512);
    EXPECT_FALSE(context->hasChanges());
}

// Allocations of a gigabyte or more fail, as they do on a machine without
// the memory: the sanitizers' allocator is told so at start; without it the
// address space is bounded while a MemoryCeiling lives.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=1024"; }
// Empty here, because the allocator options above already apply to the whole process. A limit on
// the address space would not work beside AddressSanitizer, which reserves a huge range of
// addresses for itself.
class MemoryCeiling {};
#else
// Lowers the process's address-space limit for its own lifetime, so it belongs in a scope that
// holds just the call under test.
class MemoryCeiling {
public:
    MemoryCeiling() {
        ::getrlimit(RLIMIT_AS, &before_);
        // The first number in statm is the total size of the process in pages, which is the amount
        // that RLIMIT_AS counts.
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        // Allows what is in use now plus 512 MiB. With 100,000 pages of 4096 bytes that is
        // 409,600,000 + 536,870,912 = 946,470,912 bytes. Only the soft limit is lowered: an
        // ordinary process cannot raise its hard limit again, so the destructor could not undo
        // that.
        const rlimit bounded{rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(512) << 20), before_.rlim_max};
        ::setrlimit(RLIMIT_AS, &bounded);
    }
    ~MemoryCeiling() { ::setrlimit(RLIMIT_AS, &before_); }
    // A copy would put the old limit back when it is destroyed, while the first object is still
    // meant to hold the lower one.
    MemoryCeiling(const MemoryCeiling&) = delete;
    MemoryCeiling& operator=(const MemoryCeiling&) = delete;

private:
    // Both limits as they were before, read by the constructor and put back by the destructor.
    rlimit before_{};
};
#endif

// A notes file of the largest size on a machine without the memory for it
// is told in words and imports nothing; the program goes on.
TEST_F(ExchangeFiles, AFileThatDoesNotFitInMemoryIsToldAndImportsNothing) {
    {
        QFile large(file("large.json"));
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        // Exactly the largest size allowed, so the file passes the size check and the import goes
        // on to ask for the memory.
        ASSERT_TRUE(large.write("[") == 1 && large.resize(kLargestNotesJsonBytes));
    }
    auto store = openStore();
    auto context = store->newBackgroundContext();
    // Declared outside the block, so the ceiling is lifted again before the assertions and their
    // messages need memory.
    ImportResult result;
    {
        // The attribute is for the sanitizer build, where the class is empty and the variable
        // would count as unused.
        [[maybe_unused]] const MemoryCeiling ceiling;
        result = importNotesFromJson(*context, file("large.json"));
    }
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, QStringLiteral("Could not read \"%1\": there is not enough memory for its 2,148 MB.")
                                .arg(file("large.json")));
    EXPECT_FALSE(context->hasChanges());
}

// What cannot be read as a file imports nothing and says why. A pipe, a
// device, a socket or a link to one is refused by its kind before a byte is
// read: a pipe with no writer would hold the reader for ever, a link to
// /dev/zero would fill the memory.
TEST_F(ExchangeFiles, AnUnreadableFileImportsNothing) {
    ASSERT_TRUE(QDir().mkpath(file("folder.json")));
    ASSERT_EQ(::mkfifo(file("pipe.json").toLocal8Bit().constData(), 0600), 0);
    // Reading from this device never ends, so the import has to look at what the link points to
    // and not just at the link.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), file("zeros.json")));
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = file("socket.json").toLocal8Bit();
    // Strictly less, so at least one zero byte of the cleared address remains after the copied
    // path and ends it.
    ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    // Binding is what creates the socket's entry in the folder. No listen call is needed, as the
    // import should not get as far as connecting.
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    auto store = openStore();
    // The reasons must be specific to the kind of path. /dev/null, for instance, would read as an
    // empty file, so its row shows that the kind is checked before the content.
    const std::pair<QString, const char*> cases[] = {
        {file("absent.json"), "No such file or directory"},
        {file("folder.json"), "it is a folder, not a file"},
        {file("pipe.json"), "it is a named pipe, not a file"},
        {file("zeros.json"), "it is a link to a device, not a file"},
        {QStringLiteral("/dev/null"), "it is a device, not a file"},
        {file("socket.json"), "it is a socket, not a file"},
    };
    for (const auto& [path, why] : cases) {
        SCOPED_TRACE(path.toStdString());
        auto context = store->newBackgroundContext();
        const double before = testsupport::peakResidentMegabytes();
        const ImportResult result = importNotesFromJson(*context, path);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.error.startsWith("Could not read \"" + path + "\": ")) << result.error.toStdString();
        EXPECT_TRUE(result.error.contains(QString::fromUtf8(why))) << result.error.toStdString();
        // A bound this small would be passed soon if the endless device were read, even for a
        // short time.
        EXPECT_LT(testsupport::peakResidentMegabytes() - before, 64);
        EXPECT_FALSE(context->hasChanges());
    }
    ::close(listening);
}

}  // namespace
