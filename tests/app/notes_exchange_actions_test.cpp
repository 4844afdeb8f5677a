#include "tests/app/notes_window_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using testsupport::NotesWindowFixture;
using A = ViewController::Action;

namespace {

QByteArray readFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(NotesWindowFixture, ExportWritesTheListedNotesThroughTheSavePanel) {
    seed({{"a", 2000, false}, {"b", 1000, false}});
    ViewController& vc = open();
    vc.queryDidChange("body of b");
    filePanels.answers = {dir->file("notes.csv"), dir->file("notes.json")};
    vc.perform(A::exportToCSV);
    vc.perform(A::exportToJSON);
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
    vc.perform(A::exportToCSV);  // no answer: cancelled
    EXPECT_TRUE(alerts.requests.empty());
    filePanels.answers = {dir->file("missing-folder/notes.csv")};
    vc.perform(A::exportToCSV);
    ASSERT_EQ(alerts.requests.size(), 1u);
    EXPECT_EQ(alerts.requests[0].message, "The notes could not be exported.");
    EXPECT_FALSE(alerts.requests[0].informativeText.empty());
}

TEST_F(NotesWindowFixture, ImportAddsNotesOrSaysWhyNot) {
    seed({{"a", 2000, false}});
    ViewController& vc = open();
    vc.deleteNote(QStringLiteral("a"));
    vc.perform(A::undo);
    vc.deleteNote(QStringLiteral("a"));
    ASSERT_EQ(vc.undoActionName(), "Delete Note");

    QFile bad(QString::fromStdString(dir->file("bad.json")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{\"not\": \"an array\"}");
    bad.close();
    filePanels.answers = {dir->file("bad.json")};
    vc.perform(A::importFromJSON);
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
    vc.perform(A::importFromJSON);
    EXPECT_EQ(alerts.requests.size(), 1u);
    EXPECT_EQ(listedIds(), QStringList({"x", "y"}));
    EXPECT_EQ(vc.selectedId(), "x");
    EXPECT_EQ(vc.undoActionName(), "");  // the import empties the deletion history
    EXPECT_EQ(storedNote("x")->title, "");
}

}  // namespace
