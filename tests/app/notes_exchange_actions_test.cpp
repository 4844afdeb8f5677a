#include "app/list/note_list_view.h"
#include "tests/app/notes_window_fixture.h"
#include "tests/store/store_file_probe.h"
#include "tests/support/event_ceiling.h"
#include "tests/support/small_disk.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using testsupport::NotesWindowFixture;
using A = ViewController::Action;

namespace {

// Exports and imports run from the event loop: the action starts one, and
// this waits for it to end.
void perform(ViewController& vc, A action) {
    vc.perform(action);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vc.exchangeRunning(); }, testsupport::kEventCeilingMs));
}

QByteArray readFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const std::string& path, const QByteArray& bytes) {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST_F(NotesWindowFixture, ExportWritesTheListedNotesThroughTheSavePanel) {
    seed({{"a", 2000, false}, {"b", 1000, false}});
    ViewController& vc = open();
    vc.model().search("body of b");
    filePanels.answers = {dir->file("notes.csv"), dir->file("notes.json")};
    perform(vc, A::exportToCSV);
    perform(vc, A::exportToJSON);
    ASSERT_EQ(filePanels.requests.size(), 2u);
    EXPECT_EQ(filePanels.requests[0].title, "Save .csv file");
    EXPECT_EQ(filePanels.requests[0].allowedFileTypes, std::vector<std::string>{"csv"});
    EXPECT_EQ(filePanels.requests[1].title, "Save .json file");
    const QByteArray csv = readFile(dir->file("notes.csv"));
    EXPECT_TRUE(csv.startsWith("id,createdAt,modifiedAt,language,title,body\n\"b\""));
    EXPECT_FALSE(csv.contains("\"a\""));
    const QJsonArray json = QJsonDocument::fromJson(readFile(dir->file("notes.json"))).array();
    ASSERT_EQ(json.size(), 1);
    EXPECT_EQ(json[0].toObject()["id"].toString(), "b");
    EXPECT_TRUE(alerts.requests.empty());
}

TEST_F(NotesWindowFixture, CancelledPanelsDoNothingAndFailuresAreTold) {
    seed({{"a", 2000, false}});
    ViewController& vc = open();
    perform(vc, A::exportToCSV);  // no answer: cancelled
    EXPECT_TRUE(alerts.requests.empty());
    filePanels.answers = {dir->file("missing-folder/notes.csv")};
    perform(vc, A::exportToCSV);
    ASSERT_EQ(alerts.requests.size(), 1u);
    EXPECT_EQ(alerts.requests[0].message, "The notes could not be exported.");
    EXPECT_FALSE(alerts.requests[0].informativeText.empty());
}

// A note whose text the store holds damaged is left out of an export, never
// written as the words that stand for it, and the user is told which and
// how many; the other notes are exported.
TEST_F(NotesWindowFixture, AnExportLeavesOutANoteItCannotReadAndSaysWhich) {
    seed({{"a", 2000, false}});
    {
        // A long text is kept in chunks, on pages of their own.
        auto context = store->newBackgroundContext();
        Note::init(*context, QStringLiteral("long"), 1000, 1000, QString(70000, u'x'), QStringLiteral("Plain Text"),
                   QStringLiteral("Long one"));
        saveContext(*context);
    }
    const std::string path = store->path();
    store.reset();
    damagePage(path, rootPage(path, "note_chunk"));
    store = NoteStoreContainer::open(path, nullptr);
    ASSERT_TRUE(store);
    ViewController& vc = open();
    ASSERT_EQ(listedIds(), (QStringList{"a", "long"}));
    for (const A action : {A::exportToJSON, A::exportToCSV}) {
        const std::string out = dir->file(action == A::exportToJSON ? "notes.json" : "notes.csv");
        SCOPED_TRACE(out);
        alerts.requests.clear();
        filePanels.answers = {out};
        perform(vc, action);
        const QByteArray file = readFile(out);
        EXPECT_TRUE(file.contains("body of a")) << file.left(200).toStdString();
        EXPECT_FALSE(file.contains("xxxx"));
        EXPECT_FALSE(file.contains("could not be read"));
        EXPECT_FALSE(file.contains("Long one"));
        ASSERT_EQ(alerts.requests.size(), 1u);
        EXPECT_EQ(alerts.requests[0].message, "1 note could not be read and was left out of the export.");
        EXPECT_EQ(alerts.requests[0].informativeText,
                  "The part of the note store file that holds it is damaged: \"Long one\". Every other note is in " +
                      out + ".");
    }
    // The JSON file is whole: one record, read back as the note it holds.
    const QJsonArray json = QJsonDocument::fromJson(readFile(dir->file("notes.json"))).array();
    ASSERT_EQ(json.size(), 1);
    EXPECT_EQ(json[0].toObject()["id"].toString(), "a");
}

// A new export over an old one on a disk that fills up or turns read-only:
// the user is told why, and the old export stays as it was.
TEST_F(NotesWindowFixture, AnExportThatCannotBeWrittenIsToldAndKeepsTheOldFile) {
    testsupport::SmallDisk disk(256 * 1024);
    if (!disk.available()) GTEST_SKIP() << "cannot mount a small disk here: " << disk.why();
    seed({{"a", 2000, false}});
    ViewController& vc = open();
    const std::string path = disk.path() + "/notes.json";
    filePanels.answers = {path};
    perform(vc, A::exportToJSON);
    ASSERT_TRUE(alerts.requests.empty());
    const QByteArray good = readFile(path);
    ASSERT_TRUE(good.contains("\"a\""));

    struct Case {
        const char* name;
        std::function<void()> fault, clear;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"full disk", [&] { disk.fill(); }, [&] { disk.release(); }, "disk full"},
        {"read-only disk", [&] { ASSERT_TRUE(disk.setReadOnly(true)); }, [&] { ASSERT_TRUE(disk.setReadOnly(false)); },
         "read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.requests.clear();
        c.fault();
        for (const A action : {A::exportToJSON, A::exportToCSV}) {
            filePanels.answers = {path};
            perform(vc, action);
        }
        c.clear();
        ASSERT_EQ(alerts.requests.size(), 2u);
        for (const auto& alert : alerts.requests) {
            EXPECT_EQ(alert.message, "The notes could not be exported.");
            EXPECT_NE(alert.informativeText.find(path), std::string::npos) << alert.informativeText;
            EXPECT_NE(alert.informativeText.find(c.why), std::string::npos) << alert.informativeText;
        }
        EXPECT_EQ(readFile(path), good);
        EXPECT_EQ(QDir(QString::fromStdString(disk.path())).entryList(QDir::Files),
                  QStringList{"notes.json"}) << "no temporary left behind";
    }
}

TEST_F(NotesWindowFixture, ImportAddsNotesOrSaysWhyNot) {
    seed({{"a", 2000, false}});
    ViewController& vc = open();
    vc.noteListView()->onDeleteNote(QStringLiteral("a"));
    vc.perform(A::undo);
    vc.noteListView()->onDeleteNote(QStringLiteral("a"));
    ASSERT_EQ(vc.undoActionName(), "Delete Note");

    QFile bad(QString::fromStdString(dir->file("bad.json")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{\"not\": \"an array\"}");
    bad.close();
    filePanels.answers = {dir->file("bad.json")};
    perform(vc, A::importFromJSON);
    ASSERT_EQ(alerts.requests.size(), 1u);
    EXPECT_EQ(alerts.requests[0].message, "The notes could not be imported.");
    EXPECT_TRUE(storedIds().isEmpty());
    EXPECT_EQ(vc.undoActionName(), "Delete Note");  // a failed import changes nothing

    QFile good(QString::fromStdString(dir->file("good.json")));
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    good.write(R"([{"id":"x","createdAt":1000,"modifiedAt":5000.5,"body":"imported","language":"Go"},)"
               R"({"id":"y","createdAt":1000,"modifiedAt":4000,"body":"second","language":"Go","title":"T"}])");
    good.close();
    filePanels.answers = {dir->file("good.json")};
    perform(vc, A::importFromJSON);
    EXPECT_EQ(alerts.requests.size(), 1u);
    EXPECT_EQ(listedIds(), QStringList({"x", "y"}));
    EXPECT_EQ(vc.model().selectedId(), "x");
    EXPECT_EQ(vc.undoActionName(), "");  // the import empties the deletion history
    EXPECT_EQ(storedNote("x")->title, "");

    // Stored notes are skipped, and the user is told so, not left with an
    // import that seems to have done nothing.
    filePanels.answers = {dir->file("good.json")};
    perform(vc, A::importFromJSON);
    ASSERT_EQ(alerts.requests.size(), 2u);
    EXPECT_EQ(alerts.requests[1].message, "2 notes were already stored; 0 imported.");
    EXPECT_FALSE(alerts.requests[1].warning);
    EXPECT_EQ(listedIds(), QStringList({"x", "y"}));
    QFile mixed(QString::fromStdString(dir->file("mixed.json")));
    ASSERT_TRUE(mixed.open(QIODevice::WriteOnly));
    mixed.write(R"([{"id":"x","createdAt":1000,"modifiedAt":1000,"body":"again","language":"Go"},)"
                R"({"id":"z","createdAt":1000,"modifiedAt":3000,"body":"third","language":"Go"}])");
    mixed.close();
    filePanels.answers = {dir->file("mixed.json")};
    perform(vc, A::importFromJSON);
    ASSERT_EQ(alerts.requests.size(), 3u);
    EXPECT_EQ(alerts.requests[2].message, "1 note was already stored; 1 imported.");
    EXPECT_EQ(storedNote("x")->body, "imported");
    EXPECT_EQ(listedIds(), QStringList({"x", "y", "z"}));
}

// The welcome panel stands in for the list until the first note: an import
// there shows what it stored, and a second import's alert speaks of notes
// that can be seen.
TEST_F(NotesWindowFixture, AnImportOnTheWelcomePanelShowsTheList) {
    defaults.setString(QStringLiteral("onboardingState"), QStringLiteral("welcome"));
    ViewController& vc = open();
    ASSERT_TRUE(vc.model().panels().welcome);
    writeFile(dir->file("notes.json"), R"([{"id":"x","createdAt":1000,"modifiedAt":5000,"body":"imported",)"
                                       R"("language":"Go"},{"id":"y","createdAt":1000,"modifiedAt":4000,)"
                                       R"("body":"second","language":"Go"}])");
    filePanels.answers = {dir->file("notes.json")};
    perform(vc, A::importFromJSON);
    EXPECT_EQ(vc.model().panels(), (NotesModel::Panels{true, true, false, false}));
    EXPECT_EQ(vc.model().onboardingState(), OnboardingState::done);
    EXPECT_EQ(listedIds(), QStringList({"x", "y"}));
    EXPECT_EQ(vc.model().selectedId(), "x");
    EXPECT_TRUE(alerts.requests.empty());

    // Help > Welcome, then the same file: nothing new, and the notes it
    // names are shown beside the alert that says so.
    vc.perform(A::showWelcomeView);
    filePanels.answers = {dir->file("notes.json")};
    perform(vc, A::importFromJSON);
    EXPECT_TRUE(vc.model().panels().list);
    ASSERT_EQ(alerts.requests.size(), 1u);
    EXPECT_EQ(alerts.requests[0].message, "2 notes were already stored; 0 imported.");
    EXPECT_EQ(listedIds(), QStringList({"x", "y"}));
}

// A window closed while an export or an import is under way: the old
// export stays whole with no temporary beside it, the import's thread ends
// on its own, and importing the file again adds every note.
TEST_F(NotesWindowFixture, ClosingTheWindowMidwayLeavesNoHalfFile) {
    seed({{"a", 2000, false}, {"b", 1000, false}});
    const std::string out = dir->file("out/notes.json");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir->file("out"))));
    perform(open(), A::exportToJSON);  // cancelled: no answer
    filePanels.answers = {out};
    perform(*controller, A::exportToJSON);
    const QByteArray good = readFile(out);
    ASSERT_TRUE(good.contains("\"b\""));

    seed({{"c", 3000, false}});
    filePanels.answers = {out};
    open().perform(A::exportToJSON);
    controller.reset();
    EXPECT_EQ(readFile(out), good);
    EXPECT_EQ(QDir(QString::fromStdString(dir->file("out"))).entryList(QDir::Files), QStringList{"notes.json"});

    QFile in(QString::fromStdString(dir->file("in.json")));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write(R"([{"id":"x","createdAt":1000,"modifiedAt":1000,"body":"imported","language":"Go"}])");
    in.close();
    filePanels.answers = {dir->file("in.json")};
    open().perform(A::importFromJSON);
    EXPECT_TRUE(controller->exchangeRunning());
    controller.reset();
    QTest::qWait(100);  // the reading thread ends with nobody to hand its notes to
    EXPECT_FALSE(storedIds().contains("x"));
    filePanels.answers = {dir->file("in.json")};
    perform(open(), A::importFromJSON);
    EXPECT_TRUE(storedIds().contains("x"));
    EXPECT_TRUE(alerts.requests.empty());
}

// Closed at any turn of an export, the flush to disk on its own thread
// included, the window leaves the old file or the new one whole, and no
// temporary beside it.
TEST_F(NotesWindowFixture, ClosingTheWindowAtAnyTurnOfAnExportLeavesOneWholeFile) {
    seed({{"a", 2000, false}, {"b", 1000, false}});
    const std::string out = dir->file("out/notes.json");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir->file("out"))));
    filePanels.answers = {out};
    perform(open(), A::exportToJSON);
    const QByteArray exported = readFile(out);
    ASSERT_TRUE(exported.contains("\"b\""));
    for (int turns = 0; turns < 12; ++turns) {
        SCOPED_TRACE(turns);
        QFile old(QString::fromStdString(out));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        filePanels.answers = {out};
        open().perform(A::exportToJSON);
        for (int i = 0; i < turns; ++i) QCoreApplication::processEvents();
        controller.reset();
        const QByteArray left = readFile(out);
        EXPECT_TRUE(left == "old" || left == exported) << left.left(40).toStdString();
        EXPECT_EQ(QDir(QString::fromStdString(dir->file("out"))).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"notes.json"});
    }
}

}  // namespace
