/*
 * Checks the settings readers and writers against real files in a temporary configuration folder.
 * Tests put values there through the store's own setters or as raw text, then call the static
 * SharedSettings functions, which take no store and have to find the file themselves. The main
 * rule is that a missing or unusable value reads as its default without any message. The last test
 * turns to the editor settings, which go through readSetting and writeSetting on a store that the
 * caller opens.
 */
#include "settings/setting_declarations.h"
#include "settings/shared_settings.h"
#include "platform/shared_suite.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

const SRShortcutKey& defaultKey() { return SRShortcutKey::defaultShortcut(); }

// Each test gets its own config folder, so its own suite file.
class SuiteTest : public ::testing::Test {
protected:
    // Must stay above config: members are built in the order of declaration, and config takes its
    // value from dir.path().
    testsupport::TempDir dir;
    testsupport::ScopedEnv config{"XDG_CONFIG_HOME", dir.path()};
};

// One state of the suite and what each of the five readers must return for it. The prepare
// function writes into an empty suite, so a row names only what differs from the defaults.
struct SuiteRow {
    const char* name;
    std::function<void(platform::UserDefaults&)> prepare;
    bool systemClipboardEnabled;
    bool customShortcutEnabled;
    bool customShortcutDouble;
    std::optional<QString> clipboardAppVersion;
    SRShortcutKey customShortcutKey;
};

void noChange(platform::UserDefaults&) {}

// The lambda keeps the pointer, not the text, so json must outlive it, which string literals do.
// It stores bytes, since the same JSON stored as a string counts as absent.
std::function<void(platform::UserDefaults&)> storeData(const char* json) {
    return [json](platform::UserDefaults& suite) { suite.setData("customShortcutKey", QByteArray(json)); };
}

TEST_F(SuiteTest, ReadersGiveStoredValuesOrTheirDefaults) {
    // 0x60 is 96 and 0x40000 is 262144, the numbers written in the JSON rows below. The
    // stored-as-string row holds this same valid shortcut, so only its storage type can be why the
    // default comes back.
    const SRShortcutKey f5{0x60, 0x40000, "", ""};
    const SuiteRow rows[] = {
        {"empty suite gives the defaults", noChange, true, false, false, std::nullopt, defaultKey()},
        {"stored false is not replaced by the true default",
         [](auto& s) { s.setBool("systemClipboardEnabled", false); }, false, false, false, std::nullopt,
         defaultKey()},
        {"stored true values",
         [](auto& s) {
             s.setBool("customShortcutEnabled", true);
             s.setBool("customShortcutDouble", true);
         },
         true, true, true, std::nullopt, defaultKey()},
        {"version string", [](auto& s) { s.setString("clipboardAppVersion", "1.2.3"); }, true, false, false,
         QString("1.2.3"), defaultKey()},
        {"version stored as data is no string",
         [](auto& s) { s.setData("clipboardAppVersion", "1.2.3"); }, true, false, false, std::nullopt,
         defaultKey()},
        {"shortcut without charactersIgnoringModifiers",
         storeData(R"({"keyCode":8,"modifierFlags":1179648,"characters":"c"})"), true, false, false, std::nullopt,
         defaultKey()},
        {"shortcut with keyCode 70000",
         storeData(R"({"keyCode":70000,"modifierFlags":0,"characters":"","charactersIgnoringModifiers":""})"), true,
         false, false, std::nullopt, defaultKey()},
        {"shortcut that is not JSON", storeData("keyCode=8"), true, false, false, std::nullopt, defaultKey()},
        {"shortcut stored as a string, not data",
         [](auto& s) {
             s.setString("customShortcutKey",
                         R"({"keyCode":96,"modifierFlags":262144,"characters":"","charactersIgnoringModifiers":""})");
         },
         true, false, false, std::nullopt, defaultKey()},
        {"shortcut with an extra member reads the four",
         storeData(R"({"extra":[1],"keyCode":96,"modifierFlags":262144,"characters":"","charactersIgnoringModifiers":""})"),
         true, false, false, std::nullopt, f5},
    };
    // Capturing starts before the first row, so a message printed by any of the readers would show
    // up in the check at the end.
    testing::internal::CaptureStderr();
    for (const SuiteRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Removes what the previous row stored. Otherwise its values would leak into this one.
        QFile::remove(platform::sharedSuitePath());
        row.prepare(*platform::openSharedSuite());
        EXPECT_EQ(SharedSettings::systemClipboardEnabled(), row.systemClipboardEnabled);
        EXPECT_EQ(SharedSettings::customShortcutEnabled(), row.customShortcutEnabled);
        EXPECT_EQ(SharedSettings::customShortcutDouble(), row.customShortcutDouble);
        EXPECT_EQ(SharedSettings::clipboardAppVersion(), row.clipboardAppVersion);
        EXPECT_EQ(SharedSettings::customShortcutKey(), row.customShortcutKey);
    }
    // Values that are there but unusable read as their defaults, silently.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Lines as a user or another program may leave them in the suite file.
// A value that is no Boolean reads as absent, so the default applies: a
// misspelt word must not switch double-copy capture off.
TEST_F(SuiteTest, ABooleanOfTheWrongTypeReadsAsAbsent) {
    struct Row {
        // Written as is after the equals sign of three keys, so one row shows the same text
        // against a default of true and against a default of false.
        const char* line;
        bool systemClipboardEnabled;  // default true
        bool customShortcutEnabled;   // default false
    };
    // In the first seven rows the two results differ, which proves that each default was used and
    // no Boolean was read. The forms that start with @ are how QSettings writes typed values; even
    // @ByteArray(true) is bytes, not a Boolean. Words are accepted in either case, and the number
    // 7 counts as true.
    const Row rows[] = {
        {"@Rect(0 0 0 0)", true, false},
        {"ture", true, false},
        {"@ByteArray(true)", true, false},
        {"@ByteArray(false)", true, false},
        {"\"false, no\"", true, false},
        {"true, true", true, false},
        {"maybe", true, false},
        {"false", false, false},
        {"no", false, false},
        {"0", false, false},
        {"true", true, true},
        {"YES", true, true},
        {"7", true, true},
    };
    testing::internal::CaptureStderr();
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // A folder of its own per row: each file is read fresh.
        const std::string folder = dir.file("row" + std::to_string(n++));
        // Has to come before sharedSuitePath() below, which follows this variable. It lasts until
        // the end of the row.
        testsupport::ScopedEnv home("XDG_CONFIG_HOME", folder);
        // QFile creates a missing file but not a missing folder, so the folder must exist before
        // the open.
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
        QFile file(platform::sharedSuitePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Written as raw text because the store's setters could not produce most of these lines.
        file.write(QByteArray("[General]\nsystemClipboardEnabled=") + row.line + "\ncustomShortcutEnabled=" +
                   row.line + "\ncustomShortcutDouble=" + row.line + "\n");
        // Closing flushes the buffered text; until then the readers might find an empty file.
        file.close();
        EXPECT_EQ(SharedSettings::systemClipboardEnabled(), row.systemClipboardEnabled);
        EXPECT_EQ(SharedSettings::customShortcutEnabled(), row.customShortcutEnabled);
        // Uses the expectation of customShortcutEnabled, as both keys default to false.
        EXPECT_EQ(SharedSettings::customShortcutDouble(), row.customShortcutEnabled);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(SuiteTest, WrittenShortcutReadsBackEqualAsCompactJsonData) {
    // The quote needs escaping in JSON and the é takes more than one byte in UTF-8, so both must
    // survive the round trip. None of the values holds a space, which is what lets the check below
    // treat any space as formatting.
    const SRShortcutKey key{0x28, 0x1C0000, "k\"é", "K"};
    SharedSettings::setCustomShortcutKey(key);
    EXPECT_EQ(SharedSettings::customShortcutKey(), key);
    const auto data = platform::openSharedSuite()->dataForKey("customShortcutKey");
    ASSERT_TRUE(data.has_value());
    EXPECT_FALSE(data->contains(' ')) << data->constData();
}

// Another program's write is seen by the next call: nothing is cached.
TEST_F(SuiteTest, EveryCallSeesTheFileAsItIsNow) {
    // With no file yet this gives the default. Calling the reader before the file exists matters:
    // a cached true would make the check after the write fail.
    EXPECT_TRUE(SharedSettings::systemClipboardEnabled());
    QFile file(platform::sharedSuitePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nsystemClipboardEnabled=false\nclipboardAppVersion=2.0.0\n");
    file.close();
    EXPECT_FALSE(SharedSettings::systemClipboardEnabled());
    EXPECT_EQ(SharedSettings::clipboardAppVersion(), QString("2.0.0"));
}

// A suite file that cannot be parsed: every reader gives its default, and
// a write leaves the file as it was.
TEST_F(SuiteTest, CorruptSuiteGivesDefaultsAndIsNotRewritten) {
    // Cut off in the middle of a section header, then zeros.
    const QByteArray corrupt = QByteArray("[General]\nsystemClipboardEnabled=false\n[Gen") + QByteArray(16, '\0');
    // The readable part says false for systemClipboardEnabled, so a reader that used the intact
    // lines would be caught by the true expected below.
    QFile file(platform::sharedSuitePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(corrupt);
    file.close();
    // Makes sure the store really rejects this file. If it opened, the checks below would say
    // nothing about corrupt files.
    ASSERT_FALSE(platform::openSharedSuite()->isOpen());
    EXPECT_TRUE(SharedSettings::systemClipboardEnabled());
    EXPECT_FALSE(SharedSettings::boolValue("customShortcutEnabled"));
    EXPECT_EQ(SharedSettings::clipboardAppVersion(), std::nullopt);
    EXPECT_EQ(SharedSettings::customShortcutKey(), defaultKey());
    // The setter reports nothing to the caller, so comparing the file's bytes afterwards is the
    // way to see that nothing was written.
    SharedSettings::setCustomShortcutKey({1, 0x100000, "s", "s"});
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), corrupt);
}

// The editor settings of the standard store: defaults only for absent
// keys, stored integers unchanged, writers clamp.
TEST_F(SuiteTest, EditorSettingsReadStoredValuesAndWritersClamp) {
    auto store = platform::openStandardUserDefaults();
    EXPECT_FALSE(readSetting(*store, kWordWrapEnabled));
    EXPECT_EQ(readSetting(*store, kEditorFontSize), 13);
    EXPECT_FALSE(readSetting(*store, kUseTabsEnabled));
    EXPECT_EQ(readSetting(*store, kTabWidth), 2);

    // Stored directly, past the clamping in writeSetting, as an older file or another program
    // might hold them.
    store->setInteger("tabWidth", 0);
    store->setInteger("editorFontSize", 250);
    store->setBool("useTabsEnabled", true);
    // Opened again so that the values are read through a new store object and not the one that set
    // them.
    store = platform::openStandardUserDefaults();
    // A stored 0 is a value, not an absence, so it comes back as 0 and not as the default 2. Code
    // that uses these settings must cope with numbers outside the range that the writers allow.
    EXPECT_EQ(readSetting(*store, kTabWidth), 0);
    EXPECT_EQ(readSetting(*store, kEditorFontSize), 250);
    EXPECT_TRUE(readSetting(*store, kUseTabsEnabled));

    // The writer brings values into range: 250 becomes 100 here, and the tab width 1 below becomes
    // 2.
    writeSetting(*store, kEditorFontSize, 250);
    writeSetting(*store, kTabWidth, 1);
    EXPECT_EQ(readSetting(*store, kEditorFontSize), 100);
    EXPECT_EQ(readSetting(*store, kTabWidth), 2);

    // Text that is no number counts as absent, so the default 13 returns although the key exists.
    store->setString("editorFontSize", "large");  // typed by hand
    EXPECT_EQ(readSetting(*store, kEditorFontSize), 13);
}

}  // namespace
