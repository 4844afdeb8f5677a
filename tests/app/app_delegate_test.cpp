/*
 * Drives the real AppDelegate through its launch, settings, zoom, onboarding and preferences with
 * fakes for everything around it. The fakes write their calls into one shared trace, so a test can
 * compare the order of calls across services as well as their presence. Time moves only when a
 * test advances the fake clock. Settings live partly in the fake defaults and partly in the shared
 * suite's file, which the fixture removes before and after each test. The last test stands apart
 * and checks the alerts for failed writes on the Qt event loop.
 */
#include "app/preferences/preferences_view.h"
#include "app/preferences/preferences_window.h"
#include "app/shell/app_delegate.h"
#include "app/shell/write_failure_alerts.h"
#include "platform/login_items.h"
#include "platform/notifications.h"
#include "platform/shared_suite.h"
#include "platform/whole_file.h"
#include "settings/shared_settings.h"
#include "tests/platform/fake_desktop_services.h"
#include "tests/support/fake_timers.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <fstream>
#include <limits>

namespace {

using testsupport::FakeNotificationCenter;
using testsupport::FakeUserDefaults;

// Every call the shell makes, in order.
using Trace = QStringList;

// Stands in for the desktop's login items: what is registered here is what userLaunchJobs lists,
// unless a test turns listedOnceRegistered off to act out a desktop that accepts the request but
// does not list the item.
class FakeLoginItems final : public platform::LoginItems {
public:
    explicit FakeLoginItems(Trace& trace) : trace_(trace) {}
    bool setLoginItemEnabled(const QString& id, bool enabled) override {
        trace_ << QStringLiteral("login item %1").arg(enabled);
        // The call reports success either way, so only the list can tell the delegate that the
        // item is missing.
        if (listedOnceRegistered) registered = enabled ? QStringList{id} : QStringList{};
        return true;
    }
    QVariant userLaunchJobs() override {
        QVariantList jobs;
        // Each job is a map with its id under "Label", the shape in which the delegate gets the
        // list.
        for (const QString& id : registered) jobs << QVariantMap{{"Label", id}};
        return jobs;
    }
    QStringList registered;
    bool listedOnceRegistered = true;

private:
    Trace& trace_;
};

// Records the calls whose order matters in the trace and keeps the editor settings as plain
// values, so that settings being applied does not clutter the expected traces.
class FakeWindow final : public NotesWindowAccess {
public:
    explicit FakeWindow(Trace& trace) : trace_(trace) {}
    void setOnDidAppear(std::function<void()> callback) override {
        trace_ << "hook appearance";
        onDidAppear = std::move(callback);
    }
    void refresh() override { trace_ << "refresh"; }
    void reloadNotes(bool selectFirstNote) override { trace_ << QStringLiteral("reload %1").arg(selectFirstNote); }
    void reloadNotesSelectingNewest() override { trace_ << "reload newest"; }
    void setWrapMode(int mode) override { wrapMode = mode; }
    void setFontSize(int size) override { fontSize = size; }
    void setUseTabs(bool value) override { useTabs = value; }
    void setTabWidth(int width) override { tabWidth = width; }
    void showWindow() override { trace_ << "show window"; }
    void makeKeyAndOrderFront() override { trace_ << "bring to front"; }
    void focusSearchField() override { trace_ << "focus search"; }

    std::function<void()> onDidAppear;
    // Starting values that no test expects, so a setter that was not called shows up; useTabs
    // starts true for the same reason, as the default is false.
    int wrapMode = -1, fontSize = -1, tabWidth = -1;
    bool useTabs = true;

private:
    Trace& trace_;
};

// Builds the delegate on first use, so a test can set stored values, the fake's behaviour or
// another store beforehand. Member order matters: the trace and the clock come before the fakes
// that refer to them, and delegate_ comes last, so it is destroyed before the services it uses.
class AppDelegateTest : public ::testing::Test {
protected:
    AppDelegateTest() : timers(clock), loginItems(trace) {
        // The shared settings are read from a real file, and one left by an earlier test would
        // change the starting values.
        QFile::remove(platform::sharedSuitePath());
    }
    ~AppDelegateTest() override { QFile::remove(platform::sharedSuitePath()); }

    // withWindow counts only in the call that builds the delegate; later calls return the same one
    // whatever they pass.
    AppDelegate& delegate(bool withWindow = true) {
        if (!delegate_) {
            delegate_ = std::make_unique<AppDelegate>(AppDelegateServices{
                *store, loginItems, notifications, timers,
                [this, withWindow]() -> std::unique_ptr<NotesWindowAccess> {
                    trace << "make window";
                    if (!withWindow) return nullptr;
                    auto made = std::make_unique<FakeWindow>(trace);
                    // A plain pointer to an object the delegate is given to own: it must not be
                    // used after delegate_ is reset, until the next window is made.
                    window = made.get();
                    return made;
                },
                [this] { trace << "fetch remote config"; },
                [this] { trace << "launch helper"; },
            });
        }
        return *delegate_;
    }
    // Runs both launch steps in the order the application calls them; the second delegate() call
    // finds the one just built.
    void start(bool withWindow = true) {
        delegate(withWindow).applicationWillFinishLaunching();
        delegate().applicationDidFinishLaunching();
    }

    Trace trace;
    testsupport::FakeClock clock;
    testsupport::FakeTimerService timers;
    FakeUserDefaults defaults;
    // Taken when the delegate is built, so a test that wants another store points this at it
    // before the first delegate() call.
    platform::UserDefaults* store = &defaults;  // what the delegate reads and writes
    FakeLoginItems loginItems;
    FakeNotificationCenter notifications;
    FakeWindow* window = nullptr;
    std::unique_ptr<AppDelegate> delegate_;
};

TEST_F(AppDelegateTest, FirstStartRegistersTheLoginItemThenRechecksTheHelper) {
    delegate().applicationWillFinishLaunching();
    // With no flag stored the login item is registered, and the helper is not launched at this
    // point.
    EXPECT_EQ(trace, (Trace{"fetch remote config", "make window", "hook appearance", "login item 1"}));
    // Stored because the fake lists the item after registering it; the next test covers the other
    // case.
    EXPECT_TRUE(defaults.values.value("automaticallyEnableClipboardListener").toBool());

    trace.clear();
    delegate().applicationDidFinishLaunching();
    EXPECT_EQ(trace, (Trace{"refresh", "show window"}));
    EXPECT_EQ(notifications.observerCount(platform::kNoteAddedNotification), 1);

    trace.clear();
    // Just short of the second, then exactly on it: 0.9 + 0.1 = 1.0. This pins the delay from both
    // sides.
    timers.advance(0.9);
    EXPECT_TRUE(trace.isEmpty());
    timers.advance(0.1);
    EXPECT_EQ(trace, (Trace{"launch helper"}));
    timers.advance(5);
    EXPECT_EQ(trace.size(), 1) << "checked once more, never again";
}

TEST_F(AppDelegateTest, LoginItemNotListedLeavesTheFlagForTheNextStart) {
    loginItems.listedOnceRegistered = false;
    delegate().applicationWillFinishLaunching();
    // Without the flag, the next start takes the first-start path and registers the item again.
    EXPECT_FALSE(defaults.hasKey("automaticallyEnableClipboardListener"));
    timers.advance(1.0);
    EXPECT_EQ(trace.last(), "launch helper");
}

TEST_F(AppDelegateTest, LaterStartLaunchesTheHelperAtOnceAndAgainASecondLater) {
    // The flag marks a later start: the helper's launch then takes the place of the login item in
    // the trace.
    defaults.values["automaticallyEnableClipboardListener"] = true;
    delegate().applicationWillFinishLaunching();
    EXPECT_EQ(trace, (Trace{"fetch remote config", "make window", "hook appearance", "launch helper"}));
    timers.advance(1.0);
    EXPECT_EQ(trace.count("launch helper"), 2);
}

TEST_F(AppDelegateTest, SettingsReachEditorAndPreferencesAsStored) {
    struct Row {
        const char* name;
        QMap<QString, QVariant> stored;
        int wrapMode, fontSize, tabWidth;
        bool useTabs;
    };
    // Columns after the stored values are what the window should get: wrap mode, font size, tab
    // width, tabs. Stored word wrap arrives as mode 3 when true and 0 when false or absent.
    // Reading does not clamp, so 250 and 0 pass through as they are.
    const Row rows[] = {
        {"empty store takes the defaults", {}, 0, 13, 2, false},
        {"stored false and 0 are kept", {{"wordWrapEnabled", false}, {"tabWidth", 0}, {"editorFontSize", 0}}, 0, 0, 0, false},
        {"stored values unclamped", {{"wordWrapEnabled", true}, {"editorFontSize", 250}, {"tabWidth", 20}, {"useTabsEnabled", true}}, 3, 250, 20, true},
        {"wrong types read as defaults", {{"editorFontSize", "huge"}, {"tabWidth", QStringList{"x"}}}, 0, 13, 2, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs a new delegate, since the settings under test are applied while it
        // starts.
        delegate_.reset();
        defaults.values = row.stored;
        // Set after the row replaced all the values, which would have wiped it; it keeps each
        // start on the later-start path.
        defaults.values["automaticallyEnableClipboardListener"] = true;
        start();
        EXPECT_EQ(window->wrapMode, row.wrapMode);
        EXPECT_EQ(window->fontSize, row.fontSize);
        EXPECT_EQ(window->tabWidth, row.tabWidth);
        EXPECT_EQ(window->useTabs, row.useTabs);
        const Preferences& p = delegate().preferences();
        EXPECT_EQ(p.fontSize, row.fontSize);
        EXPECT_EQ(p.tabWidth, row.tabWidth);
        EXPECT_TRUE(p.systemClipboardEnabled) << "absent capture setting is on";
        EXPECT_EQ(p.customShortcutKey, SRShortcutKey::defaultShortcut());
        EXPECT_EQ(delegate().preferences().view().fontSize(), QString::number(row.fontSize));
    }
}

// The window factory returns null here, so each call below must do its work without a window. The
// zoom still writes: 20 becomes 21.
TEST_F(AppDelegateTest, WithoutAWindowTheSettingsStillReachThePreferences) {
    defaults.values["editorFontSize"] = 20;
    start(false);
    EXPECT_EQ(delegate().preferences().fontSize, 20);
    delegate().zoomIn();
    delegate().focusSearchField();
    delegate().reloadNotesWithNotification();
    EXPECT_EQ(defaults.values.value("editorFontSize").toLongLong(), 21);
}

TEST_F(AppDelegateTest, FontSizeAndTabWidthAreClampedWhenWritten) {
    struct Row {
        const char* name;
        std::optional<qint64> stored;
        std::function<void(AppDelegate&)> act;
        const char* key;
        qint64 expected;
    };
    const auto fontSize = [](qint64 v) { return [v](AppDelegate& d) { d.preferences().onChangeFontSize(v); }; };
    const auto tabWidth = [](qint64 v) { return [v](AppDelegate& d) { d.preferences().onChangeTabWidth(v); }; };
    const auto in = [](AppDelegate& d) { d.zoomIn(); };
    const auto out = [](AppDelegate& d) { d.zoomOut(); };
    const auto actual = [](AppDelegate& d) { d.zoomDefaultSize(); };
    // One step beyond either end does not fit a qint64; the rows using these expect the nearest
    // limit, not a wrapped number.
    const qint64 largest = std::numeric_limits<qint64>::max();
    const qint64 smallest = std::numeric_limits<qint64>::min();
    // The limits are 8 to 100 for the font and 2 to 8 for the tab width, applied to the result of
    // a zoom: out from 250 gives 249, stored as 100, not 99. With nothing stored a zoom starts
    // from 13, giving 14 or 12.
    const Row rows[] = {
        {"font 3 stores 8", std::nullopt, fontSize(3), "editorFontSize", 8},
        {"font 500 stores 100", std::nullopt, fontSize(500), "editorFontSize", 100},
        {"tab 0 stores 2", std::nullopt, tabWidth(0), "tabWidth", 2},
        {"tab 20 stores 8", std::nullopt, tabWidth(20), "tabWidth", 8},
        {"zoom out at 8 stays", 8, out, "editorFontSize", 8},
        {"zoom in at 100 stays", 100, in, "editorFontSize", 100},
        {"zoom in when absent", std::nullopt, in, "editorFontSize", 14},
        {"zoom out when absent", std::nullopt, out, "editorFontSize", 12},
        {"zoom in from 250", 250, in, "editorFontSize", 100},
        {"zoom out from 250", 250, out, "editorFontSize", 100},
        {"zoom in at the largest number", largest, in, "editorFontSize", 100},
        {"zoom out at the smallest number", smallest, out, "editorFontSize", 8},
        {"actual size when absent", std::nullopt, actual, "editorFontSize", 13},
        {"actual size from 40", 40, actual, "editorFontSize", 13},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        delegate_.reset();
        defaults.values.clear();
        defaults.values["automaticallyEnableClipboardListener"] = true;
        // A row with no stored value leaves the key absent, so that the default is what gets
        // tested.
        if (row.stored) defaults.values[row.key] = *row.stored;
        start();
        row.act(delegate());
        EXPECT_EQ(defaults.values.value(row.key).toLongLong(), row.expected);
        // The key tells which of the two fields the row is about, in the window and in the
        // preferences alike.
        const bool font = QString(row.key) == "editorFontSize";
        EXPECT_EQ(font ? window->fontSize : window->tabWidth, row.expected) << "applied at once";
        EXPECT_EQ(font ? delegate().preferences().fontSize : delegate().preferences().tabWidth, row.expected);
    }
}

// A zoom starts from what the settings file holds now, also when another
// program changed it while the window was open.
TEST_F(AppDelegateTest, ZoomStartsFromWhatTheSettingsFileHoldsNow) {
    testsupport::TempDir dir;
    const std::string path = dir.file("Quillarium.conf");
    const auto writeFile = [&](const char* text) { std::ofstream(path, std::ios::binary) << text; };
    writeFile("[General]\neditorFontSize=15\nautomaticallyEnableClipboardListener=true\n");
    // A settings file on disk in place of the fake, because only a file can be changed behind the
    // delegate's back.
    platform::IniUserDefaults file(QString::fromStdString(path));
    store = &file;
    start();
    ASSERT_EQ(window->fontSize, 15);
    writeFile("[General]\neditorFontSize=250\nautomaticallyEnableClipboardListener=true\n");
    // From the 250 now in the file the result is 251, held to 100; a zoom from the 15 read at the
    // start would have given 16.
    delegate().zoomIn();
    EXPECT_EQ(file.integerForKey("editorFontSize"), 100);
    EXPECT_EQ(window->fontSize, 100);
}

TEST_F(AppDelegateTest, EachSharedSettingChangePostsOnceAfterTheWrite) {
    start();
    Preferences& p = delegate().preferences();
    QStringList seenAtPost;
    // The shared settings are read inside the callback, so each entry shows what another program
    // would find on getting the notification. A post sent before its write would record the old
    // value.
    const auto observation = notifications.observe(platform::kPreferencesChangedNotification, [&](const QString& object) {
        EXPECT_EQ(object, "test");
        seenAtPost << QStringLiteral("%1 %2 %3 %4")
                          .arg(SharedSettings::systemClipboardEnabled())
                          .arg(SharedSettings::customShortcutEnabled())
                          .arg(SharedSettings::customShortcutDouble())
                          .arg(SharedSettings::customShortcutKey().keyCode);
    });
    const SRShortcutKey k{40, 0x100000, "k", "K"};
    // Nine changes but four posts: the four shared settings come first and post once each, while
    // the editor settings and the login item post nothing. Each entry differs from the one before
    // in a single place, ending with key code 8 becoming 40.
    p.onChangeSystemClipboardEnabled(false);
    p.onChangeCustomShortcutEnabled(true);
    p.onChangeCustomShortcutDouble(true);
    p.onChangeCustomShortcutKey(k);
    p.onChangeWordWrap(true);
    p.onChangeFontSize(20);
    p.onChangeUseTabs(true);
    p.onChangeTabWidth(4);
    p.onChangeLoginItemEnabled(false);
    EXPECT_EQ(seenAtPost, (QStringList{"0 0 0 8", "0 1 0 8", "0 1 1 8", "0 1 1 40"}));
    // The values came back into the preferences.
    EXPECT_FALSE(p.systemClipboardEnabled);
    EXPECT_EQ(p.customShortcutKey, k);
    EXPECT_FALSE(p.loginItemEnabled);
    // Turning the login item off reached the fake, which emptied its list.
    EXPECT_EQ(loginItems.registered, QStringList{});
}

TEST_F(AppDelegateTest, ACheckboxClickTravelsToTheSuiteAndBackIntoTheView) {
    start();
    PreferencesView& view = delegate().preferences().view();
    ASSERT_TRUE(view.systemClipboardEnabledView->isChecked());
    // A real click, so the whole way is covered: the view, the preferences, the shared file and
    // back to the checkbox.
    view.systemClipboardEnabledView->click();
    EXPECT_FALSE(SharedSettings::systemClipboardEnabled());
    EXPECT_FALSE(view.systemClipboardEnabledView->isChecked());
    // One click, one post: putting the value back into the view does not count as another change.
    EXPECT_EQ(notifications.posted.size(), 1u);

    view.globalShortcutEnabledView->click();
    // The recorder follows the shortcut checkbox and takes input once that is on.
    EXPECT_TRUE(view.shortcutInputView->recorder->isEnabled());
}

// The first added note reloads without selecting the first note, refreshes and stores "firstNote";
// from then on an added note reloads and selects the newest. A state the delegate does not know is
// handled like the first time.
TEST_F(AppDelegateTest, AddedNoteMovesTheOnboardingOnOnce) {
    start();
    trace.clear();
    notifications.post(platform::kNoteAddedNotification, "test");
    EXPECT_EQ(trace, (Trace{"reload 0", "refresh"}));
    EXPECT_EQ(defaults.values.value("onboardingState").toString(), "firstNote");
    trace.clear();
    notifications.post(platform::kNoteAddedNotification, "test");
    EXPECT_EQ(trace, (Trace{"reload newest"}));
    defaults.values["onboardingState"] = "unknown";
    trace.clear();
    notifications.post(platform::kNoteAddedNotification, "test");
    EXPECT_EQ(trace, (Trace{"reload 0", "refresh"}));
}

TEST_F(AppDelegateTest, WindowComesToTheFrontOnlyAtItsFirstAppearance) {
    start();
    trace.clear();
    // Called by hand, as the fake never appears by itself; the second call stands for the window
    // being shown again later.
    window->onDidAppear();
    window->onDidAppear();
    EXPECT_EQ(trace, (Trace{"bring to front"}));
    EXPECT_TRUE(delegate().didAppearOnLaunch());
}

TEST_F(AppDelegateTest, PreferencesWindowShowsTheSameViewEachTime) {
    start();
    delegate().showPreferencesWindow();
    QWidget* shown = &delegate().preferences().window();
    EXPECT_TRUE(shown->isVisible());
    // Closing must only hide the window, as the pointer taken above is compared and used again
    // afterwards.
    shown->close();
    delegate().showPreferencesWindow();
    EXPECT_EQ(&delegate().preferences().window(), shown);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(delegate().preferences().window().contentView(), &delegate().preferences().view());
}

// A settings file the disk refuses is told in an alert from the event loop,
// never inside the write, and once per file until a write to it succeeds.
TEST(WriteFailureAlertsTest, EachFailingFileIsToldOnceFromTheEventLoop) {
    testsupport::RecordingAlerts alerts;
    // Runs the event loop until the expected number of alerts is there, for at most 200 rounds;
    // the extra pass at the end lets one alert too many show itself.
    const auto settle = [&](size_t expected) {
        for (int i = 0; i < 200 && alerts.requests.size() < expected; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::processEvents();
    };
    const QString path = "/config/marlowfen/Quillarium.conf";
    const platform::WriteOutcome full{false, platform::WriteFault::DiskFull,
                                      "Could not write \"" + path + "\": disk full"};
    {
        // Alerts are raised only while this object lives, which the inner scope limits for the
        // check at the end.
        const WriteFailureAlerts told(alerts);
        platform::reportWrite(path, full);
        // Still empty right after the report: the alert waits for the event loop.
        EXPECT_TRUE(alerts.requests.empty());
        // A second failure of the same file before the loop runs must not add a second alert.
        platform::reportWrite(path, full);
        settle(1);
        ASSERT_EQ(alerts.requests.size(), 1u);
        EXPECT_EQ(alerts.requests[0].message, "Quillarium could not save a setting.");
        EXPECT_EQ(alerts.requests[0].informativeText, full.error.toStdString());

        // A write that went through clears the file's mark, so the failure after it is told anew
        // and the count reaches 2.
        platform::reportWrite(path, {true, platform::WriteFault::None, {}});
        platform::reportWrite(path, full);
        settle(2);
        EXPECT_EQ(alerts.requests.size(), 2u) << "told again after a write went through";
    }
    // A path not reported before, so the silence cannot come from the once-per-file rule.
    platform::reportWrite("/config/autostart/x.desktop", full);
    // Asks for a third alert that should not come, so all the rounds are used before the count is
    // checked.
    settle(3);
    EXPECT_EQ(alerts.requests.size(), 2u) << "no alert once the window's services are gone";
}

}  // namespace
