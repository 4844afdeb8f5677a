/*
 * Exercises the notification center over a real session bus: posts made by this process, and a
 * signal sent by a separate one. Observers append what they receive to local lists, and waitFor
 * turns the event loop until a list has filled.
 */
#include "platform/notifications.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

using platform::DBusNotificationCenter;

// Runs the event loop until pred holds or two seconds have passed.
template <typename Pred>
bool waitFor(Pred pred) {
    QDeadlineTimer deadline(2000);
    while (!pred() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so that a condition met during the last pass still counts after the
    // deadline.
    return pred();
}

TEST(NotificationsTest, MemberIsTheLastPartOfTheName) {
    EXPECT_EQ(platform::notificationMember(platform::kNoteAddedNotification), "noteAdded");
    EXPECT_EQ(platform::notificationMember(platform::kPreferencesChangedNotification), "preferencesChanged");
    // An empty part before the dot changes nothing.
    EXPECT_EQ(platform::notificationMember(".noteAdded"), "noteAdded");
}

// A post reaches the observers of its name only, this process included, and
// an ended observation hears nothing more.
TEST(NotificationsTest, PostReachesObserversOfThatNameUntilTheyStop) {
    auto& center = DBusNotificationCenter::instance();
    // Declared before the observations, so destroyed after them: the callbacks hold references to
    // these lists.
    QStringList added, changed;
    auto addedObservation = center.observe(platform::kNoteAddedNotification,
                                           [&](const QString& object) { added << object; });
    auto changedObservation = center.observe(platform::kPreferencesChangedNotification,
                                             [&](const QString& object) { changed << object; });
    center.post(platform::kNoteAddedNotification, "test");
    ASSERT_TRUE(waitFor([&] { return added.size() == 1; }));
    EXPECT_EQ(added, QStringList{"test"});
    EXPECT_TRUE(changed.isEmpty());

    addedObservation.reset();
    center.post(platform::kNoteAddedNotification, "again");
    // This second post serves as a marker. The bus keeps one sender's messages in order, so once
    // it has arrived, "again" would have arrived too, and its absence needs no timed wait.
    center.post(platform::kPreferencesChangedNotification, "test");
    ASSERT_TRUE(waitFor([&] { return changed.size() == 1; }));
    EXPECT_EQ(added, QStringList{"test"});
}

// The wire form other programs send: a session-bus signal with one string.
TEST(NotificationsTest, SignalFromAnotherProcessArrives) {
    QStringList objects;
    auto observation = DBusNotificationCenter::instance().observe(
        platform::kNoteAddedNotification, [&](const QString& object) { objects << object; });
    // Blocks until dbus-send exits; waitFor then runs the event loop for the signal to be handled.
    // A program that cannot be started gives a negative status, which the assertion below catches.
    const int status = QProcess::execute("dbus-send", {"--session", "--type=signal", "/com/marlowfen/Quillarium",
                                                       "com.marlowfen.Quillarium.noteAdded", "string:test"});
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(waitFor([&] { return !objects.isEmpty(); }));
    EXPECT_EQ(objects, QStringList{"test"});
}

}  // namespace
