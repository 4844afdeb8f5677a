/*
 * Checks how a remote configuration document is decoded from JSON and how its version conditions
 * are judged against a running version. The first tests send whole documents through decode and
 * look at which items survive; others hand a single condition or payload to decodeVersion or
 * decodePayload. A fault in the document itself gives no configuration at all, while a fault
 * inside an item costs just that item. The last two tests build conditions by hand, so
 * conditionHolds and itemApplies are tested without any decoding.
 */
#include "settings/remote_config.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

using Case = RemoteConfig::Version::Case;

// The QByteArray constructor reads up to the terminating zero, so "" becomes an empty body and
// goes through the decoder like any other text.
std::optional<RemoteConfig> decode(const char* json) { return RemoteConfig::decode(QByteArray(json)); }

constexpr const char* kForceQuit = R"({"case":"forceQuit"})";

// Rows that expect no configuration break the outer object: version must be a string and items an
// array, with both keys spelled exactly so. Rows with a broken condition or payload still decode
// and differ only in how many items are left.
TEST(RemoteConfigTest, DocumentTable) {
    struct Row {
        const char* name;
        const char* json;
        bool decodes;
        // Items left after decoding. It is compared only when the document decodes, so the 0 in
        // failing rows has no meaning.
        size_t items;
    };
    const Row rows[] = {
        {"empty items", R"({"version":"1.0.0","items":[]})", true, 0},
        {"version 1.0 still decodes", R"({"version":"1.0","items":[]})", true, 0},
        {"unknown keys are ignored", R"({"version":"1.0.0","items":[],"extra":1})", true, 0},
        {"no items", R"({"version":"1.0.0"})", false, 0},
        {"null items", R"({"version":"1.0.0","items":null})", false, 0},
        {"items not an array", R"({"version":"1.0.0","items":{}})", false, 0},
        {"no version", R"({"items":[]})", false, 0},
        {"version not a string", R"({"version":1,"items":[]})", false, 0},
        {"Version with a capital", R"({"Version":"1.0.0","items":[]})", false, 0},
        {"not an object", R"([])", false, 0},
        {"not JSON", R"(<html>)", false, 0},
        {"empty body", "", false, 0},
        {"empty conditions decode",
         R"({"version":"1.0.0","items":[{"versions":[],"payload":{"case":"forceQuit"}}]})", true, 1},
        {"capital Exact drops its item only",
         R"({"version":"1.0.0","items":[{"versions":[{"case":"Exact","data":"1.0.0"}],"payload":{"case":"forceQuit"}},
                                        {"versions":[{"case":"exact","data":"1.0.0"}],"payload":{"case":"forceQuit"}}]})",
         true, 1},
        {"min with a plain string drops the item",
         R"({"version":"1.0.0","items":[{"versions":[{"case":"min","data":"2.0.0"}],"payload":{"case":"forceQuit"}}]})",
         true, 0},
        {"one bad condition drops the item",
         R"({"version":"1.0.0","items":[{"versions":[{"case":"exact","data":"1.0.0"},{"case":"max","data":{}}],"payload":{"case":"forceQuit"}}]})",
         true, 0},
        {"unknown payload case drops the item",
         R"({"version":"1.0.0","items":[{"versions":[],"payload":{"case":"forceUpdate"}}]})", true, 0},
        {"missing payload drops the item", R"({"version":"1.0.0","items":[{"versions":[]}]})", true, 0},
        {"an item that is not an object is dropped", R"({"version":"1.0.0","items":[5,null]})", true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<RemoteConfig> config = decode(row.json);
        // A mismatch here ends the whole test, so later rows do not run; the trace above tells
        // which row it was.
        ASSERT_EQ(config.has_value(), row.decodes);
        if (config) {
            EXPECT_EQ(config->items.size(), row.items);
        }
    }
}

// Each case finds its versions in its own place: exact takes data as a plain string, min and max
// read the member of their own name, and range needs both. The stray "max" inside the min
// condition must be ignored, and range lists max first to show that the order of members does not
// matter.
TEST(RemoteConfigTest, ConditionsDecodeIntoTheirCases) {
    const auto config = decode(R"({"version":"1.0.0","items":[{"versions":[
        {"case":"exact","data":"1.5.0"},
        {"case":"min","data":{"min":"1.0.0","max":"ignored"}},
        {"case":"max","data":{"max":"2.0.0"}},
        {"case":"range","data":{"max":"1.9.0","min":"1.1.0"}}],
        "payload":{"case":"forceQuit","data":{"titleText":"Update","infoText":null}}}]})");
    // Fatal on purpose, since items[0] below needs an element. The && also keeps items from being
    // read when nothing was decoded.
    ASSERT_TRUE(config && config->items.size() == 1);
    const RemoteConfig::Item& item = config->items[0];
    // The second version is filled for range only, as in 1.1.0 to 1.9.0; the other cases leave it
    // at its default. The vector comparison also pins the order of the conditions in the document.
    const std::vector<RemoteConfig::Version> expected = {
        {Case::exact, "1.5.0", {}}, {Case::min, "1.0.0", {}}, {Case::max, "2.0.0", {}}, {Case::range, "1.1.0", "1.9.0"}};
    EXPECT_EQ(item.versions, expected);
    // The JSON null for infoText becomes an absent value, not an empty string, and does not
    // disturb the title beside it.
    EXPECT_EQ(item.payload.forceUpdate, (RemoteConfig::ForceUpdateData{QString("Update"), std::nullopt}));
}

// Case names are compared letter for letter, so "Exact" is unknown. For payloads the accepted name
// is "forceQuit", although the field that holds its data is called forceUpdate.
TEST(RemoteConfigTest, UnknownCaseFailsWithTheServerDomain) {
    RemoteConfigDecodingError error;
    const QJsonValue condition = QJsonDocument::fromJson(R"({"case":"Exact","data":"1.0.0"})").object();
    EXPECT_EQ(RemoteConfig::decodeVersion(condition, &error), std::nullopt);
    EXPECT_EQ(error.domain, "failed to decode config from server");
    EXPECT_EQ(error.code, 0);
    const QJsonValue payload = QJsonDocument::fromJson(R"({"case":"forceUpdate"})").object();
    EXPECT_EQ(RemoteConfig::decodePayload(payload, &error), std::nullopt);
    EXPECT_EQ(error.domain, "failed to decode config from server");
}

// Force-update data that does not decode never fails its payload.
TEST(RemoteConfigTest, PayloadDataTable) {
    using Data = RemoteConfig::ForceUpdateData;
    struct Row {
        const char* payload;
        std::optional<Data> data;
    };
    // No value and Data{} are different results: missing, null or malformed data gives no value,
    // while an empty object gives data with neither text. One text of the wrong type discards the
    // data as a whole, so the title 5 also costs the valid "Info".
    const Row rows[] = {
        {R"({"case":"forceQuit"})", std::nullopt},
        {R"({"case":"forceQuit","data":null})", std::nullopt},
        {R"({"case":"forceQuit","data":"text"})", std::nullopt},
        {R"({"case":"forceQuit","data":{"titleText":5,"infoText":"Info"}})", std::nullopt},
        {R"({"case":"forceQuit","data":{}})", Data{}},
        {R"({"case":"forceQuit","data":{"titleText":"Title"}})", Data{QString("Title"), std::nullopt}},
        {R"({"case":"forceQuit","data":{"titleText":"Title","infoText":"Info"}})", Data{QString("Title"), QString("Info")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.payload);
        // The error argument is left out here; decodePayload can be called without one.
        const auto payload = RemoteConfig::decodePayload(QJsonDocument::fromJson(row.payload).object());
        ASSERT_TRUE(payload.has_value());
        EXPECT_EQ(payload->forceUpdate, row.data);
    }
}

// Both bounds are inclusive: 1.5.0 lies in 1.0.0 to 1.5.0 as well as in 1.5.0 to 2.0.0, and
// satisfies min 1.5.0 and max 1.5.0. Without a running version even min 0.0.0 fails.
TEST(RemoteConfigTest, ConditionMeaningAgainstTheRunningVersion) {
    struct Row {
        RemoteConfig::Version condition;
        std::optional<QString> running;
        bool holds;
    };
    const Row rows[] = {
        {{Case::range, "1.0.0", "1.5.0"}, QString("1.5.0"), true},
        {{Case::range, "1.5.0", "2.0.0"}, QString("1.5.0"), true},
        {{Case::range, "1.5.1", "2.0.0"}, QString("1.5.0"), false},
        {{Case::range, "1.0.0", "1.4.9"}, QString("1.5.0"), false},
        {{Case::min, "1.5.0", {}}, QString("1.5.0"), true},
        {{Case::min, "1.5.1", {}}, QString("1.5.0"), false},
        {{Case::max, "1.4.9", {}}, QString("1.5.0"), false},
        {{Case::max, "1.5.0", {}}, QString("1.5.0"), true},
        {{Case::exact, "1.5", {}}, QString("1.5.0"), false},  // 1.5 does not fit and sorts first
        {{Case::exact, "1.5.0", {}}, QString("1.5.0"), true},
        {{Case::exact, "1.5.0", {}}, std::nullopt, false},
        {{Case::min, "0.0.0", {}}, std::nullopt, false},
    };
    for (const Row& row : rows) {
        // value_or gives the trace some text for rows without a running version, where reading the
        // optional directly would be undefined.
        SCOPED_TRACE(row.condition.version.toStdString() + " " + row.running.value_or("(none)").toStdString());
        EXPECT_EQ(conditionHolds(row.condition, row.running), row.holds);
    }
}

TEST(RemoteConfigTest, ItemAppliesWhenAnyConditionHolds) {
    RemoteConfig::Item item;
    EXPECT_FALSE(itemApplies(item, QString("1.5.0")));  // no conditions: never
    // Running 1.5.0 fails the exact 1.0.0 but meets the min 1.5.0, and one is enough. Running
    // 1.4.0 fails both.
    item.versions = {{Case::exact, "1.0.0", {}}, {Case::min, "1.5.0", {}}};
    EXPECT_TRUE(itemApplies(item, QString("1.5.0")));
    EXPECT_FALSE(itemApplies(item, QString("1.4.0")));
}

}  // namespace
