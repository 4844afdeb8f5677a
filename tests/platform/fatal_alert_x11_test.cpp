// The last word of a fatal error on a real display: a modal alert shows the
// line written to standard error, and the program ends once it is closed.
#include "platform/fatal.h"
#include "platform/fatal_alert.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// Stands in for the person at the screen: reads the alert once it is up,
// writes what it says to standard error and closes it.
void answerTheAlertOnceItShows() {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        std::fprintf(stderr, "alert: %s | %s\n", qPrintable(box->text()), qPrintable(box->informativeText()));
        box->accept();
    });
    timer->start(50);
}

TEST(FatalAlertDeathTest, ShowsTheSameLineInAModalAlertThenEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            QApplication::setApplicationName(QStringLiteral("Quillarium"));
            platform::installFatalErrorAlert();
            answerTheAlertOnceItShows();
            platform::fatalError("the disk is full");
        },
        "^Fatal error: the disk is full\n"
        "alert: Quillarium cannot go on and will close\\. \\| Fatal error: the disk is full\n");
}

}  // namespace
