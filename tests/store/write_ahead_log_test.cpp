#include "store/note_store.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class WriteAheadLog : public StoreFixture {
protected:
    std::uintmax_t logBytes() const {
        std::error_code ignored;
        const auto size = std::filesystem::file_size(path() + "-wal", ignored);
        return ignored ? 0 : size;
    }
};

// Typing into a 2 MB note saves the whole body on every key; the log must
// neither grow with the number of keys nor stay large once typing stops.
TEST_F(WriteAheadLog, StaysBoundedThroughABurstAndEmptiesWhenIdle) {
    constexpr std::uintmax_t kBound = 8u << 20;
    auto store = openStore();
    auto context = store->newBackgroundContext();
    QString body = QStringLiteral("line of a long note\n").repeated(100000);
    NotePtr note = addNote(*context, "big", 1, body);
    saveContext(*context);

    std::uintmax_t largest = 0;
    for (int key = 0; key < 40; ++key) {
        body.append(QLatin1Char('x'));
        note->body = body;
        note->modifiedAt = 2 + key;
        saveContext(*context);
        largest = std::max(largest, logBytes());
    }
    EXPECT_LT(largest, 3 * kBound) << "the log grows with every key";

    EXPECT_TRUE(store->checkpointIdle());
    EXPECT_LT(logBytes(), kBound);

    // Nothing was lost on the way.
    auto reader = openStore()->newBackgroundContext();
    const auto notes = fetchNotes(*reader);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->body, body);
}

}  // namespace
