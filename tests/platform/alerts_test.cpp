// A modal alert answered as a person would: Escape, closing it from the
// window manager, or a click. Only a click on a later button picks it; the
// other two take the first, the choice that gives nothing up. And the
// signals that ask a program to end arrive as events, not as its end.
#include "platform/alerts.h"
#include "platform/file_panels.h"
#include "platform/quit_signals.h"
#include "tests/support/temp_dir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(Alerts, OnlyAClickPicksALaterButton) {
    QApplication::setApplicationName(QStringLiteral("Alerts Program"));
    const struct Row {
        const char* name;
        std::function<void(QMessageBox&)> answer;
        int expected;
    } rows[] = {
        {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, 0},
        {"closed by the window manager", [](QMessageBox& box) { box.close(); }, 0},
        {"Return", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, 0},
        {"a click on the second button",
         [](QMessageBox& box) {
             for (QAbstractButton* button : box.buttons())
                 if (button->text() == u"Close and Lose Them") button->click();
         },
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            ASSERT_EQ(box->buttons().size(), 2);
            // Titled with the program's name, which the window manager shows.
            EXPECT_EQ(box->windowTitle(), "Alerts Program");
            row.answer(*box);
        });
        platform::QtAlerts alerts;
        EXPECT_EQ(alerts.run({"Your latest changes are not saved yet.", "", {"Keep Waiting", "Close and Lose Them"}, true}),
                  row.expected);
    }
}

// A panel opens in the home folder, never in the working folder of whoever
// started the program, until a file is chosen in one: then in that file's
// folder, for as long as it is there.
TEST(FilePanels, OpenInTheHomeFolderElseInTheFolderOfTheFileLastChosen) {
    const testsupport::TempDir dir;
    const std::string folder = dir.file("chosen");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    const std::string chosen = folder + "/notes.json";
    std::ofstream(chosen) << "[]";
    ASSERT_NE(QDir::currentPath(), QDir::homePath());
    platform::QtFilePanels panels;
    const platform::FilePanelRequest request{"Import", {"json"}};
    // The folder the next panel opens in; it picks `pick`, or is cancelled.
    const auto openedIn = [&](bool saving, const std::string& pick) {
        QString folderShown;
        QTimer::singleShot(0, [&] {
            auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!panel) return;
            folderShown = panel->directory().absolutePath();
            if (pick.empty()) return panel->reject();
            panel->selectFile(QString::fromStdString(pick));
            static_cast<QDialog*>(panel)->accept();
        });
        const std::optional<std::string> path = saving ? panels.runSavePanel(request) : panels.runOpenPanel(request);
        EXPECT_EQ(path.value_or(""), pick);
        return folderShown.toStdString();
    };
    const std::string home = QDir::homePath().toStdString();
    EXPECT_EQ(openedIn(false, ""), home) << "the first panel";
    EXPECT_EQ(openedIn(false, chosen), home) << "a panel after one cancelled";
    EXPECT_EQ(openedIn(true, ""), folder) << "a save panel after a file was opened";
    ASSERT_TRUE(QDir(QString::fromStdString(folder)).removeRecursively());
    EXPECT_EQ(openedIn(false, ""), home) << "a panel once that folder is gone";
}

TEST(QuitSignals, TermAndHangUpArriveAsEventsWhileTheObjectLives) {
    platform::QuitSignals quitSignals;
    QSignalSpy received(&quitSignals, &platform::QuitSignals::received);
    for (const int signal : {SIGTERM, SIGHUP}) {
        ASSERT_EQ(std::raise(signal), 0);
        ASSERT_TRUE(received.wait(30000));
        EXPECT_EQ(received.takeFirst().at(0).toInt(), signal);
    }
}

// Before an object lives and after it ends, from the first line of main
// on, the signals end the program at once with status 0, as a quit does;
// the default would end it as killed.
TEST(QuitSignals, BeforeAndAfterTheObjectTheSignalsEndTheProgramWithStatusZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct Row {
        const char* name;
        bool objectLivedFirst;
        int signal;
    } rows[] = {
        {"SIGTERM before the object", false, SIGTERM},
        {"SIGHUP before the object", false, SIGHUP},
        {"SIGTERM after the object ended", true, SIGTERM},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EXIT(
            {
                platform::QuitSignals::endAtOnceMeanwhile();
                if (row.objectLivedFirst) {
                    const platform::QuitSignals quitSignals;
                }
                std::raise(row.signal);
                std::_Exit(3);
            },
            testing::ExitedWithCode(0), "");
    }
}

}  // namespace
