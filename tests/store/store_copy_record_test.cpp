#include "store/store_copy_record.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using store_detail::RecordedCopy;
using store_detail::StoreCopyRecord;

// The record files a listing of the store at `store` names.
std::vector<std::string> listed(const std::string& store) {
    std::vector<std::string> records;
    for (const RecordedCopy& copy : store_detail::recordedCopies(store)) records.push_back(copy.record);
    return records;
}

bool lists(const std::string& store, const std::string& tag) {
    const std::vector<std::string> records = listed(store);
    return std::any_of(records.begin(), records.end(),
                       [&](const std::string& record) { return record.find(tag) != std::string::npos; });
}

// A record this process is still writing, on whichever of its threads (the
// keeper keeping a copy or a log aside while a start merges), is never
// taken for one a run that ended left: the listing would have it finished
// or dropped under its writer. Let go of without being finished, as a
// killed run leaves it, it is listed like any; finished, it is gone.
TEST(StoreCopyRecord, OneThisProcessStillHoldsIsNeverListedAsLeft) {
    const testsupport::TempDir dir;
    const std::string store = dir.file("Quillarium.sqlite");
    const auto begun = [&] {
        StoreCopyRecord record = StoreCopyRecord::begin(store, dir.path());
        std::ofstream(record.cut()) << "half a copy";
        return record;
    };
    const auto whole = [&] {
        StoreCopyRecord record = begun();
        EXPECT_TRUE(record.becameWhole({store + ".remade-" + record.tag()}));
        return record;
    };
    const struct Row {
        const char* what;
        std::function<StoreCopyRecord()> hold;
    } rows[] = {
        {"its copy still being written", begun},
        {"its copy whole", whole},
        {"its copy moved aside for the next start",
         [&] {
             StoreCopyRecord record = whole();
             EXPECT_TRUE(record.moveAside(store, "kept while it could not be written", true));
             return record;
         }},
        // Handed from one owner to the next (a kept copy taken by the
        // keeper): held all the while.
        {"passed on to another owner",
         [&] {
             std::optional<StoreCopyRecord> first(whole());
             StoreCopyRecord second(std::move(*first));
             first.reset();
             return second;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::optional<StoreCopyRecord> held(row.hold());
        ASSERT_TRUE(held->recorded());
        const std::string tag = held->tag();
        EXPECT_FALSE(lists(store, tag)) << "listed while this process writes it";
        held.reset();
        EXPECT_TRUE(lists(store, tag)) << "let go of, it is left for a start";
        for (const RecordedCopy& copy : store_detail::recordedCopies(store)) store_detail::dropRecord(copy);
    }

    // An owner that takes another record leaves the one it held before.
    StoreCopyRecord owner = begun();
    const std::string before = owner.tag();
    owner = begun();
    EXPECT_TRUE(lists(store, before));
    EXPECT_FALSE(lists(store, owner.tag()));

    owner.finish();
    EXPECT_EQ(listed(store).size(), 1u);
    EXPECT_TRUE(lists(store, before));
}

}  // namespace
