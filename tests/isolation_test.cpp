// A test program started by hand, outside tests/run-isolated.sh, must not
// touch the files of the person running it: it starts itself again in
// folders of its own, or refuses.
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// A copy of the notes an earlier run kept, and its record, where a start
// finds it.
constexpr const char* kKeptCopy =
    "state/KT3WQ8ZP5R.Quillarium/Quillarium.sqlite (kept while it could not be written 2026-01-01 10.00.00)";
constexpr const char* kKeptRecord = "state/KT3WQ8ZP5R.Quillarium/Kept copies/4242-ab.json";

// A person's own folders with a note store, both settings files, a
// spooled capture and a kept copy of the notes in them.
class PlantedUser {
public:
    PlantedUser() {
        plant(kStore, "the person's notes");
        plant("data/KT3WQ8ZP5R.Quillarium/Library/Application Support/Capture Spool/A.json",
              R"({"body":"a capture","date":1000,"id":"A"})");
        plant("config/KT3WQ8ZP5R.Quillarium.conf", "[General]\nsystemClipboardEnabled=false\n");
        plant("config/marlowfen/Quillarium.conf", "[General]\neditorFontSize=20\n");
        // A copy of the notes an earlier run kept, where a start merges it.
        plant(std::string(kKeptCopy), "the person's kept notes");
        plant(std::string(kKeptRecord), QByteArray(R"({"store":")") + QByteArray::fromStdString(storePath()) +
                                            R"(","pid":4242,"cut":"","whole":[")" +
                                            QByteArray::fromStdString(dir_.file(kKeptCopy)) + R"("]})");
        QDir().mkpath(QString::fromStdString(dir_.file("home")));
        QDir().mkpath(QString::fromStdString(dir_.file("tmp")));
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QUILL_TEST_ROOT", "QUILL_TEST_ISOLATING", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"})
            env.remove(name);
        env.insert("HOME", QString::fromStdString(dir_.file("home")));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir_.file("config")));
        env.insert("XDG_DATA_HOME", QString::fromStdString(dir_.file("data")));
        env.insert("XDG_STATE_HOME", QString::fromStdString(dir_.file("state")));
        env.insert("TMPDIR", QString::fromStdString(dir_.file("tmp")));
        return env;
    }

    // Every planted file as it was, and nothing added beside them.
    void expectUntouched() const {
        for (const auto& [path, bytes] : planted_) {
            QFile file(QString::fromStdString(dir_.file(path)));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path;
            EXPECT_EQ(file.readAll(), bytes) << path;
        }
        EXPECT_EQ(QDir(QString::fromStdString(dir_.file("data/KT3WQ8ZP5R.Quillarium/Library/Application Support")))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{"Capture Spool", "Quillarium.sqlite"}));
        EXPECT_EQ(QDir(QString::fromStdString(dir_.file("state/KT3WQ8ZP5R.Quillarium")))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{"Kept copies", QString::fromUtf8(kKeptCopy).section('/', -1)}));
        EXPECT_EQ(QDir(QString::fromStdString(dir_.file("config")))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{"KT3WQ8ZP5R.Quillarium.conf", "marlowfen"}));
    }

private:
    static constexpr const char* kStore = "data/KT3WQ8ZP5R.Quillarium/Library/Application Support/Quillarium.sqlite";
    std::string storePath() const { return dir_.file(kStore); }
    void plant(const std::string& path, const QByteArray& bytes) {
        const QString file = QString::fromStdString(dir_.file(path));
        QDir().mkpath(file.left(file.lastIndexOf('/')));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        planted_.emplace_back(path, bytes);
    }

    testsupport::TempDir dir_;
    std::vector<std::pair<std::string, QByteArray>> planted_;
};

struct HandRun {
    int status;
    QString log;
};

HandRun runByHand(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForStarted()) << program.toStdString();
    EXPECT_TRUE(process.waitForFinished(240'000)) << program.toStdString();
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

QString testProgram(const char* path) { return qEnvironmentVariable("QUILLARIUM_BUILD_DIR") + "/tests/" + path; }

// Fixtures that remove the store, empty the spool and delete the shared
// settings of whatever folders they are given.
TEST(Isolation, ATestProgramRunByHandRunsInFoldersOfItsOwn) {
    struct Row {
        const char* program;
        const char* filter;
    };
    const Row rows[] = {
        {"clipboard/clipboard_helper_test", "--gtest_filter=Capture.StoreHolds*:Capture.UnreadableSpool*"},
        {"settings/settings_test", "--gtest_filter=SuiteTest.*"},
        {"store/store_file_change_test", "--gtest_filter=StoreFileChange.TheNextStartFinishes*"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.program);
        const PlantedUser user;
        const HandRun run = runByHand(testProgram(row.program), {row.filter}, user.environment());
        EXPECT_EQ(run.status, 0) << run.log.toStdString();
        EXPECT_TRUE(run.log.contains("not isolated (QUILL_TEST_ROOT names no folder); starting again through"))
            << run.log.toStdString();
        EXPECT_TRUE(run.log.contains("[  PASSED  ]")) << run.log.toStdString();
        user.expectUntouched();
    }
}

// Where it cannot start itself again (it already tried), it refuses before
// any fixture runs.
TEST(Isolation, WithoutAWayToIsolateItselfItRefuses) {
    const PlantedUser user;
    QProcessEnvironment env = user.environment();
    env.insert("QUILL_TEST_ISOLATING", "1");
    const HandRun run = runByHand(testProgram("settings/settings_test"), {}, env);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.log.contains("refusing to run: not isolated")) << run.log.toStdString();
    EXPECT_FALSE(run.log.contains("[ RUN")) << "no fixture ran";
    user.expectUntouched();
}

}  // namespace
