/*
 * Checks the stored form of a keyboard shortcut and the search for it in the system's own shortcut
 * list. The first part encodes and decodes SRShortcutKey as JSON and is strict: all four members
 * must be present, of the right type and in range, or nothing is decoded. The second part runs
 * isUsedBySystem over lists supplied by a fake source and is lenient: an entry that cannot be read
 * is passed over and the walk continues.
 */
#include "settings/sr_shortcut_key.h"
#include "settings/system_shortcuts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

TEST(SRShortcutKeyTest, DefaultRoundTripsThroughCompactJson) {
    const SRShortcutKey& key = SRShortcutKey::defaultShortcut();
    // 1179648 is 0x120000, that is 0x100000 for Command plus 0x20000 for Shift.
    EXPECT_EQ(key, (SRShortcutKey{8, 1179648, "c", "C"}));
    const QByteArray json = key.toJson().value();
    // Compared as parsed objects, so the order of members is free. That the text is compact is
    // checked separately below.
    EXPECT_EQ(QJsonDocument::fromJson(json).object(),
              QJsonDocument::fromJson(
                  R"({"keyCode":8,"modifierFlags":1179648,"characters":"c","charactersIgnoringModifiers":"C"})")
                  .object());
    EXPECT_FALSE(json.contains(' ') || json.contains('\n'));
    EXPECT_EQ(SRShortcutKey::fromJson(json), key);
}

// Members beyond the four are ignored, but a missing one, a null or a number given as a string
// refuses the whole shortcut. Empty strings are valid values. 65535 is the highest key code, as it
// must fit 16 bits, so 65536 is already refused instead of wrapping to 0.
TEST(SRShortcutKeyTest, DecodingTable) {
    struct Row {
        const char* json;
        std::optional<SRShortcutKey> expected;
    };
    const SRShortcutKey f5{96, 262144, "", ""};
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly. The row passes only if the
    // flags are read as an integer.
    const Row rows[] = {
        {R"({"keyCode":96,"modifierFlags":262144,"characters":"","charactersIgnoringModifiers":""})", f5},
        {R"({"keyCode":96,"modifierFlags":262144,"characters":"","charactersIgnoringModifiers":"","more":{}})", f5},
        {R"({"keyCode":0,"modifierFlags":9007199254740993,"characters":"\u00e9\n","charactersIgnoringModifiers":"\"\\"})",
         SRShortcutKey{0, 9007199254740993ull, "é\n", "\"\\"}},
        {R"({"keyCode":65535,"modifierFlags":0,"characters":"","charactersIgnoringModifiers":""})",
         SRShortcutKey{65535, 0, "", ""}},
        // each member missing
        {R"({"modifierFlags":1179648,"characters":"c","charactersIgnoringModifiers":"C"})", std::nullopt},
        {R"({"keyCode":8,"characters":"c","charactersIgnoringModifiers":"C"})", std::nullopt},
        {R"({"keyCode":8,"modifierFlags":1179648,"charactersIgnoringModifiers":"C"})", std::nullopt},
        {R"({"keyCode":8,"modifierFlags":1179648,"characters":"c"})", std::nullopt},
        // wrong types
        {R"({"keyCode":"8","modifierFlags":1179648,"characters":"c","charactersIgnoringModifiers":"C"})", std::nullopt},
        {R"({"keyCode":8,"modifierFlags":true,"characters":"c","charactersIgnoringModifiers":"C"})", std::nullopt},
        {R"({"keyCode":8,"modifierFlags":1179648,"characters":null,"charactersIgnoringModifiers":"C"})", std::nullopt},
        {R"({"keyCode":8,"modifierFlags":1179648,"characters":"c","charactersIgnoringModifiers":67})", std::nullopt},
        // out of range or not whole
        {R"({"keyCode":65536,"modifierFlags":0,"characters":"","charactersIgnoringModifiers":""})", std::nullopt},
        {R"({"keyCode":70000,"modifierFlags":0,"characters":"","charactersIgnoringModifiers":""})", std::nullopt},
        {R"({"keyCode":-1,"modifierFlags":0,"characters":"","charactersIgnoringModifiers":""})", std::nullopt},
        {R"({"keyCode":8.5,"modifierFlags":0,"characters":"","charactersIgnoringModifiers":""})", std::nullopt},
        {R"({"keyCode":8,"modifierFlags":-1,"characters":"","charactersIgnoringModifiers":""})", std::nullopt},
        {R"({"keyCode":8,"modifierFlags":1.5,"characters":"","charactersIgnoringModifiers":""})", std::nullopt},
        {R"({"keyCode":8,"modifierFlags":1e300,"characters":"","charactersIgnoringModifiers":""})", std::nullopt},
        // not an object at all
        {R"([8,1179648,"c","C"])", std::nullopt},
        {"", std::nullopt},
        {R"({"keyCode":8,)", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        QString why;
        EXPECT_EQ(SRShortcutKey::fromJson(row.json, &why), row.expected);
        // The reason must be filled exactly when decoding fails, so callers may take an empty one
        // as success.
        EXPECT_EQ(why.isEmpty(), row.expected.has_value()) << why.toStdString();
    }
}

// Each unequal key differs from the first in a single field, so a comparison that forgot one would
// fail. Letters are compared with case: "c" and "C" differ.
TEST(SRShortcutKeyTest, EqualityComparesAllFourFields) {
    const SRShortcutKey key{8, 0x120000, "c", "C"};
    EXPECT_NE(key, (SRShortcutKey{8, 0x120000, "ç", "C"}));
    EXPECT_NE(key, (SRShortcutKey{8, 0x120000, "c", "c"}));
    EXPECT_NE(key, (SRShortcutKey{8, 0x100000, "c", "C"}));
    EXPECT_NE(key, (SRShortcutKey{9, 0x120000, "c", "C"}));
    EXPECT_EQ(key, (SRShortcutKey{8, 0x120000, "c", "C"}));
}

// A recorded shortcut may lack either string. Each is replaced on its own, so the one that is
// present is kept.
TEST(SRShortcutKeyTest, RecordedShortcutWithoutCharactersGetsEmptyStrings) {
    EXPECT_EQ(SRShortcutKey::fromShortcut({40, 0x100000, std::nullopt, QString("K")}),
              (SRShortcutKey{40, 0x100000, "", "K"}));
    EXPECT_EQ(SRShortcutKey::fromShortcut({40, 0x100000, QString("k"), std::nullopt}),
              (SRShortcutKey{40, 0x100000, "k", ""}));
}

// Numbers appear in decimal, also the flags, and strings in quotes, so an empty string stays
// visible.
TEST(SRShortcutKeyTest, DescriptionNamesTheFourFields) {
    EXPECT_EQ(SRShortcutKey::defaultShortcut().description(),
              R"(SRShortcutKey(keyCode: 8, modifierFlags: 1179648, characters: "c", charactersIgnoringModifiers: "C"))");
}

TEST(SRShortcutKeyTest, FlagsBeyondWhatJsonHoldsDoNotEncode) {
    // 2^63 is one more than a signed 64-bit integer can hold, and that is the widest integer
    // QJsonValue stores. Encoding fails rather than write a rounded or negative number.
    EXPECT_EQ((SRShortcutKey{8, 0x8000000000000000ull, "c", "C"}.toJson()), std::nullopt);
}

// The list walk, over lists a fake source hands out.
class ListSource final : public SystemShortcutSource {
public:
    explicit ListSource(QVariant list) : list_(std::move(list)) {}
    // Ignores the key and flags it is asked about and returns the full list each time, so the
    // matching is left entirely to the code under test.
    QVariant copySymbolicHotKeys(std::uint16_t, std::uint64_t) override { return list_; }

private:
    QVariant list_;
};

// Builds one list entry. An invalid QVariant leaves its key out, so a row can tell a missing
// member from one of the wrong type.
QVariantMap entry(QVariant code, QVariant modifiers, QVariant enabled) {
    QVariantMap map;
    if (code.isValid()) map["kHISymbolicHotKeyCode"] = code;
    if (modifiers.isValid()) map["kHISymbolicHotKeyModifiers"] = modifiers;
    if (enabled.isValid()) map["kHISymbolicHotKeyEnabled"] = enabled;
    return map;
}

TEST(SystemShortcutsTest, WalkOverTheListTable) {
    // Command-Shift-C asked about: key 8, Carbon mask 0x300.
    const QVariant none;
    // The shortcut is passed as 0x120000 while the list uses Carbon masks, Command 0x100 and Shift
    // 0x200, so the flags have to be converted to 0x300 before they can match.
    struct Row {
        const char* name;
        QVariant list;
        bool used;
    };
    // Numbers count only if they convert without loss: 8.0 is key 8, but 8.5 is not. 0x100000300
    // cut to 32 bits would be 0x300 and match by mistake, so it has to be refused. The enabled
    // member must be a real Boolean; the number 1 does not do. The list of 8, 0x300 and true holds
    // the matching values, but outside a map.
    const Row rows[] = {
        {"no list: free", QVariant(), false},
        {"empty list: free", QVariantList(), false},
        {"not a list: free", QVariant(QString("8")), false},
        {"a list of something other than maps: free", QVariantList{8, 0x300, true}, false},
        {"enabled match", QVariantList{entry(8, 0x300, true)}, true},
        {"disabled match does not count", QVariantList{entry(8, 0x300, false)}, false},
        {"other modifiers", QVariantList{entry(8, 0x100, true)}, false},
        {"other key", QVariantList{entry(9, 0x300, true)}, false},
        {"missing code is skipped, the walk goes on",
         QVariantList{entry(none, 0x300, true), entry(8, 0x300, true)}, true},
        {"missing enabled is skipped", QVariantList{entry(8, 0x300, none)}, false},
        {"enabled that is not a Boolean is skipped", QVariantList{entry(8, 0x300, 1)}, false},
        {"a code that converts exactly counts", QVariantList{entry(8.0, 0x300u, true)}, true},
        {"a fractional code is skipped", QVariantList{entry(8.5, 0x300, true), entry(8, 0x300, true)}, true},
        {"a negative code is skipped", QVariantList{entry(-8, 0x300, true)}, false},
        {"modifiers beyond 32 bits are skipped", QVariantList{entry(8, 0x100000300ll, true)}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ListSource source(row.list);
        // The answer is true only for a readable, enabled entry with both values equal. Whatever
        // cannot be read leaves the shortcut free.
        EXPECT_EQ(isUsedBySystem(source, 8, 0x120000), row.used);
    }
}

}  // namespace
