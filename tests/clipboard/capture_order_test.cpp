// Captures left on disk by a helper that ended before their saves are saved
// at the next start in the order they were copied, each once, whatever the
// clock said of them.
#include "tests/clipboard/helper_fixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using testsupport::HelperFixture;

struct Copy {
    const char* body;
    double clockStepMs;  // before the copy
};

struct OrderCase {
    const char* name;
    std::vector<Copy> copies;
};
void PrintTo(const OrderCase& row, std::ostream* out) { *out << row.name; }

class RestoredOrder : public HelperFixture, public ::testing::WithParamInterface<OrderCase> {};

// A run whose saves all fail leaves its captures spooled; an older build
// left one too, in the form it wrote (no order, only its date). The next
// run saves the older build's first, then this run's as they were copied:
// the same text twice in one millisecond is two notes.
TEST_P(RestoredOrder, CapturesLeftByAnEndedRunAreSavedInCopyOrderOnceEach) {
    const QString folder = clipboard::CaptureSpool::defaultFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        const QString id = "6F1C1E4A-0000-4000-8000-000000000001";
        QFile file(folder + "/" + id + ".json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{"id", id}, {"date", clock.wallMs - 60'000}, {"body", "older build"}})
                       .toJson(QJsonDocument::Compact));
    }
    fakeStore.failSaves = true;
    start();
    QStringList copied{"older build"};
    for (const Copy& copy : GetParam().copies) {
        clock.wallMs += copy.clockStepMs;
        delegate->createNote(copy.body);
        copied.append(copy.body);
    }
    ASSERT_EQ(spooledIds().size(), copied.size());
    EXPECT_TRUE(fakeStore.notes.empty());

    // Ended without a word; started again a little later.
    clock.advance(1.0);
    fakeStore.failSaves = false;
    restart();
    advance(0.1);
    delegate->createNote("after the restart");
    copied.append("after the restart");
    EXPECT_EQ(fakeStore.bodies().join(", ").toStdString(), copied.join(", ").toStdString());
    EXPECT_TRUE(spooledIds().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, RestoredOrder,
    ::testing::Values(
        OrderCase{"AllInOneMillisecond",
                  {{"first", 0}, {"same", 0}, {"second", 0}, {"same", 0}, {"third", 0}, {"fourth", 0}, {"fifth", 0}}},
        OrderCase{"ClockSetBackBetweenCopies",
                  {{"first", 0}, {"second", -5000}, {"third", 1}, {"fourth", -1}, {"fifth", 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
