#include "platform/settings_store.h"
#include "platform/shared_suite.h"
#include "platform/whole_file.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::IniUserDefaults;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class SettingsStoreTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    QString path = QString::fromStdString(dir.file("store.conf"));
};

// A default belongs to an absent key only: false and 0 written by one store
// object are read back as stored values by a fresh one.
TEST_F(SettingsStoreTest, StoredFalseAndZeroAreValuesNotAbsence) {
    {
        IniUserDefaults store(path);
        store.setBool("flag", false);
        store.setInteger("count", 0);
        store.setString("text", "");
    }
    IniUserDefaults fresh(path);
    ASSERT_TRUE(fresh.isOpen());
    EXPECT_TRUE(fresh.hasKey("flag"));
    EXPECT_FALSE(fresh.boolForKey("flag"));
    EXPECT_TRUE(fresh.hasKey("count"));
    EXPECT_EQ(fresh.integerForKey("count"), 0);
    EXPECT_TRUE(fresh.hasKey("text"));
    EXPECT_EQ(fresh.stringForKey("text"), QString());
    EXPECT_FALSE(fresh.hasKey("missing"));
    EXPECT_FALSE(fresh.object("missing").isValid());
}

TEST_F(SettingsStoreTest, DataAndTextKeepTheirKinds) {
    const QByteArray json = R"({"keyCode":8,"characters":"c\u00e9"})";
    {
        IniUserDefaults store(path);
        store.setData("data", json);
        store.setString("text", "1.2.3");
    }
    IniUserDefaults fresh(path);
    EXPECT_EQ(fresh.dataForKey("data"), json);
    EXPECT_EQ(fresh.stringForKey("data"), std::nullopt);
    EXPECT_EQ(fresh.stringForKey("text"), QString("1.2.3"));
    EXPECT_EQ(fresh.dataForKey("text"), std::nullopt);
}

// Values typed into the file by hand: the typed getters convert what they
// can and read the rest as the fallback, without a word in the log.
TEST_F(SettingsStoreTest, HandWrittenValuesConvertOrFallBack) {
    writeFile(path.toStdString(),
              "[General]\nyes=YES\none=1\nzero=0\nword=maybe\nnumber= 42 \nbad=4x2\n");
    IniUserDefaults store(path);
    struct Row {
        const char* key;
        std::optional<bool> asBool;  // nothing: reads as absent
        std::optional<qint64> asInteger;
    };
    const Row rows[] = {
        {"yes", true, std::nullopt},         {"one", true, 1},    {"zero", false, 0},
        {"word", std::nullopt, std::nullopt}, {"number", true, 42}, {"bad", std::nullopt, std::nullopt},
        {"missing", std::nullopt, std::nullopt},
    };
    testing::internal::CaptureStderr();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(store.boolValueForKey(row.key), row.asBool);
        EXPECT_EQ(store.boolForKey(row.key), row.asBool.value_or(false));
        EXPECT_EQ(store.integerForKey(row.key), row.asInteger);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a wrongly typed value is not logged";
}

// A file QSettings cannot parse is neither read nor replaced, also when a
// setting is written to it.
TEST_F(SettingsStoreTest, CorruptFileIsLeftAloneAndReadsEmpty) {
    const std::string corrupt = "[General]\nsystemClipboardEnabled=false\n[broken\nno equals sign here\n";
    writeFile(path.toStdString(), corrupt);
    {
        IniUserDefaults store(path);
        ASSERT_FALSE(store.isOpen());
        EXPECT_FALSE(store.hasKey("systemClipboardEnabled"));
        store.setBool("systemClipboardEnabled", true);
    }
    // QSettings parses a file once per process: a second object must not
    // take the half-parsed keys for good ones.
    IniUserDefaults again(path);
    EXPECT_FALSE(again.isOpen());
    EXPECT_FALSE(again.hasKey("systemClipboardEnabled"));
    again.setBool("systemClipboardEnabled", true);
    EXPECT_EQ(readAll(path.toStdString()), corrupt);

    // Once the file is mended it opens again.
    writeFile(path.toStdString(), "[General]\nsystemClipboardEnabled=false\nsize=changed\n");
    IniUserDefaults mended(path);
    EXPECT_TRUE(mended.isOpen());
    EXPECT_TRUE(mended.hasKey("systemClipboardEnabled"));
}

TEST_F(SettingsStoreTest, UnreadableFileCannotBeOpened) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    writeFile(path.toStdString(), "[General]\nkey=true\n");
    QFile::setPermissions(path, QFileDevice::Permissions());
    IniUserDefaults store(path);
    EXPECT_FALSE(store.isOpen());
    EXPECT_FALSE(store.hasKey("key"));
}

// What another program writes is seen by the next fresh store object, and
// a write keeps the other program's keys.
TEST_F(SettingsStoreTest, FreshObjectsSeeAnotherWritersChanges) {
    IniUserDefaults(path).setString("clipboardAppVersion", "1.0.0");
    writeFile(path.toStdString(), "[General]\nclipboardAppVersion=1.0.1\nsystemClipboardEnabled=false\n");
    {
        IniUserDefaults store(path);
        EXPECT_EQ(store.stringForKey("clipboardAppVersion"), QString("1.0.1"));
        store.setBool("customShortcutEnabled", true);
    }
    IniUserDefaults fresh(path);
    EXPECT_EQ(fresh.stringForKey("clipboardAppVersion"), QString("1.0.1"));
    EXPECT_TRUE(fresh.hasKey("systemClipboardEnabled"));
    EXPECT_TRUE(fresh.boolForKey("customShortcutEnabled"));
}

// Another program rewrites the file with the same size within one tick of
// the clock: every read, by a store object open all along or by a new one,
// gives what the file holds now.
TEST_F(SettingsStoreTest, EveryReadSeesTheFileAsItIsNowEvenAfterASameSizeRewrite) {
    writeFile(path.toStdString(), "[General]\neditorFontSize=15\n");
    struct stat before {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &before), 0);
    IniUserDefaults open(path);
    ASSERT_EQ(open.integerForKey("editorFontSize"), 15);
    for (const char* size : {"25", "15", "99"}) {
        SCOPED_TRACE(size);
        writeFile(path.toStdString(), std::string("[General]\neditorFontSize=") + size + "\n");
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.toLocal8Bit().constData(), times, 0), 0);
        EXPECT_EQ(open.integerForKey("editorFontSize"), std::stoll(size)) << "the object open all along";
        EXPECT_EQ(IniUserDefaults(path).integerForKey("editorFontSize"), std::stoll(size)) << "a new object";
    }
    // A write starts from the file as it is now, not from an older reading.
    writeFile(path.toStdString(), "[General]\neditorFontSize=42\n");
    open.setBool("wordWrapEnabled", true);
    EXPECT_EQ(IniUserDefaults(path).integerForKey("editorFontSize"), 42);
}

// A full or read-only disk, met as a user meets it: the settings file keeps
// every value it had, and the failure is reported once, in words, until a
// write goes through again.
TEST(SettingsStoreDiskTest, AWriteThatCannotGoThroughLeavesTheFileAsItWas) {
    testsupport::SmallDisk disk(256 * 1024);
    if (!disk.available()) GTEST_SKIP() << "cannot mount a small disk here: " << disk.why();
    const QString path = QString::fromStdString(disk.path() + "/marlowfen/Quillarium.conf");
    std::vector<QString> told;
    platform::setWriteFailureHandler([&](const QString& error) { told.push_back(error); });
    {
        IniUserDefaults store(path);
        store.setInteger("editorFontSize", 14);
        store.setString("onboardingState", "done");
    }
    ASSERT_TRUE(told.empty()) << told.front().toStdString();
    const std::string good = readAll(path.toStdString());
    ASSERT_NE(good.find("editorFontSize=14"), std::string::npos);

    struct Case {
        const char* name;
        std::function<void()> fault, clear;
        const char* why;
        bool smallChangeFails;
    };
    const std::vector<Case> cases = {
        {"full disk", [&] { disk.fill(); }, [&] { disk.release(); }, "disk full", true},
        // A few pages left free: QSettings would write part of a large file
        // and rename it over the whole one.
        {"nearly full disk",
         [&] {
             writeFile(disk.path() + "/spare", std::string(8192, 's'));
             disk.fill();
             ::unlink((disk.path() + "/spare").c_str());
         },
         [&] { disk.release(); }, "disk full", false},
        {"read-only disk", [&] { ASSERT_TRUE(disk.setReadOnly(true)); }, [&] { ASSERT_TRUE(disk.setReadOnly(false)); },
         "read-only", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        told.clear();
        c.fault();
        {
            IniUserDefaults store(path);
            store.setString("big", QString(100'000, 'x'));
            store.setString("big", QString(100'001, 'x'));
            if (c.smallChangeFails) {
                store.setInteger("editorFontSize", 20);
                store.removeObject("onboardingState");
            }
            EXPECT_EQ(store.integerForKey("editorFontSize"), 14) << "it reads what the file holds";
        }
        c.clear();
        ASSERT_EQ(told.size(), 1u) << "once per file until a write goes through";
        EXPECT_EQ(told[0], "Could not write \"" + path + "\": " + c.why);
        EXPECT_EQ(readAll(path.toStdString()), good);
        EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"Quillarium.conf"})
            << "no temporary or lock left behind";
        // Room again: the next write goes through and re-arms the report.
        IniUserDefaults(path).setInteger("editorFontSize", 15);
        EXPECT_EQ(IniUserDefaults(path).integerForKey("editorFontSize"), 15);
        IniUserDefaults(path).setInteger("editorFontSize", 14);
    }
    platform::setWriteFailureHandler({});
}

TEST(SettingsStoreLocationTest, StoresLiveUnderTheConfigFolderWhichIsCreated) {
    testsupport::TempDir dir;
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", dir.path());
    EXPECT_EQ(platform::standardUserDefaultsPath(), QString::fromStdString(dir.path()) + "/marlowfen/Quillarium.conf");
    EXPECT_EQ(platform::sharedSuitePath(), QString::fromStdString(dir.path()) + "/KT3WQ8ZP5R.Quillarium.conf");
    platform::openStandardUserDefaults()->setInteger("editorFontSize", 14);
    EXPECT_EQ(platform::openStandardUserDefaults()->integerForKey("editorFontSize"), 14);
    EXPECT_TRUE(QFile::exists(platform::standardUserDefaultsPath()));
    EXPECT_FALSE(QFile::exists(platform::sharedSuitePath()));  // nothing written there
}

}  // namespace
