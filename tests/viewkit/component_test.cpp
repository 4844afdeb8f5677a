/*
 * Checks when viewkit components update, through a small probe that logs its set-up steps and
 * counts its updates. The tests write whole records, single fields and callbacks and then look at
 * the count: a changed plain value updates once, while an equal value or a new callback updates
 * nothing. Others check equality itself, for texts in two Unicode forms, for lists and for models
 * with ids.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "viewkit/colored_button.h"
#include "viewkit/component.h"
#include "viewkit/controlled_dropdown.h"
#include "viewkit/labeled_text_input.h"

using viewkit::Callback;
using viewkit::ComponentModel;
using viewkit::ComponentOf;

namespace {

// The defaulted comparison goes member by member, so how texts and callbacks compare is decided by
// Text and Callback, not here.
struct ProbeParameters {
    viewkit::Text titleText;
    double width = 0;
    Callback<void(const QString&)> onChange;
    bool operator==(const ProbeParameters&) const = default;
};

// Records the order of its set-up steps and every re-apply.
class Probe : public ComponentOf<ProbeParameters> {
public:
    using Model = ComponentModel<ProbeParameters, "Probe">;

    // build() is called from here because virtual calls made in a base constructor would not reach
    // the overrides below; the probe's own members are also initialised by now.
    explicit Probe(ProbeParameters values = {}) : ComponentOf(std::move(values)) { build(); }

    void setTitleText(const QString& text) { setField(&ProbeParameters::titleText, text); }
    void setWidth(double width) { setField(&ProbeParameters::width, width); }
    void setOnChange(Callback<void(const QString&)> callback) {
        setCallback(&ProbeParameters::onChange, std::move(callback));
    }
    // What a child does when its value changes: look the callback up now.
    void childChanged(const QString& text) {
        // Reading current() at the time of the event is what lets a callback that was replaced
        // without an update take effect.
        if (current().onChange) current().onChange(text);
    }

    QStringList steps;
    int updates = 0;
    QString shownTitle;

protected:
    void setUpViews() override { steps << "setUpViews"; }
    void setUpConstraints() override { steps << "setUpConstraints"; }
    void update() override {
        steps << "update";
        ++updates;
        shownTitle = current().titleText;
    }
};

// "é" as one code point and as "e" plus a combining acute accent.
const QString kComposed = QString::fromUtf8("caf\u00e9");
const QString kDecomposed = QString::fromUtf8("cafe\u0301");

}  // namespace

TEST(ComponentPattern, BuildsInFixedOrderAndShowsItsParameters) {
    Probe probe(ProbeParameters{"Title", 3, {}});
    EXPECT_EQ(probe.steps, (QStringList{"setUpViews", "setUpConstraints", "update"}));
    EXPECT_EQ(probe.shownTitle, "Title");
    EXPECT_EQ(probe.size(), QSize(0, 0));

    Probe empty;
    EXPECT_EQ(empty.parameters(), ProbeParameters{});
    EXPECT_FALSE(empty.parameters().onChange);
    // The first update runs for default parameters too, so every count in these tests starts at 1.
    EXPECT_EQ(empty.updates, 1);
}

TEST(ComponentPattern, ReappliesOnlyWhenAPlainValueChanges) {
    struct Case {
        const char* name;
        std::function<void(Probe&)> write;
        int updates;
    };
    const std::vector<Case> cases = {
        {"equal record", [](Probe& p) { p.setParameters(ProbeParameters{"a", 1, {}}); }, 0},
        {"only the callback differs",
         [](Probe& p) { p.setParameters(ProbeParameters{"a", 1, [](const QString&) {}}); }, 0},
        {"title differs", [](Probe& p) { p.setParameters(ProbeParameters{"b", 1, {}}); }, 1},
        {"width 1 to 2", [](Probe& p) { p.setWidth(2); }, 1},
        {"same title through its property", [](Probe& p) { p.setTitleText("a"); }, 0},
        {"other title through its property", [](Probe& p) { p.setTitleText("c"); }, 1},
        {"callback through its property", [](Probe& p) { p.setOnChange([](const QString&) {}); }, 0},
        {"title in the other normalisation form",
         [](Probe& p) {
             // From "a" the composed text makes one update; the decomposed one then equals it and
             // adds none, which gives 1.
             p.setParameters(ProbeParameters{kComposed, 1, {}});
             p.setParameters(ProbeParameters{kDecomposed, 1, {}});
         },
         1},
        {"same through its property",
         [](Probe& p) {
             // The same in the other order: decomposed updates, composed does not.
             p.setTitleText(kDecomposed);
             p.setTitleText(kComposed);
         },
         1},
        {"in-place change of one field",
         [](Probe& p) {
             auto values = p.parameters();
             // This changes a copy, so the probe notices nothing until setParameters compares "a!"
             // with its "a".
             values.titleText += "!";
             p.setParameters(values);
         },
         1},
    };
    for (const Case& c : cases) {
        Probe probe(ProbeParameters{"a", 1, {}});
        c.write(probe);
        // The constructor's own update is taken off: a total of 2 counts as 1 for the case.
        EXPECT_EQ(probe.updates - 1, c.updates) << c.name;
    }

    Probe zero;
    // The default width is 0.0 and == holds between it and -0.0, so the count stays at the
    // constructor's 1.
    zero.setWidth(-0.0);
    EXPECT_EQ(zero.updates, 1) << "0.0 and -0.0 are the same width";
}

// Every text of a record, also inside a list, compares by canonical
// equivalence; the counts of two lists must still agree.
TEST(ComponentPattern, RecordTextsCompareByCanonicalEquivalence) {
    using viewkit::ColoredButtonParameters;
    using viewkit::ControlledDropdown;
    using viewkit::LabeledTextInputParameters;
    const auto button = [](const QString& title) {
        ColoredButtonParameters values;
        values.titleText = title;
        return values;
    };
    EXPECT_EQ(button(kComposed), button(kDecomposed));
    const auto field = [](const QString& value) {
        LabeledTextInputParameters values;
        values.titleText = "t";
        values.valueText = value;
        return values;
    };
    EXPECT_EQ(field(kComposed), field(kDecomposed));
    // Shows that the accent still counts: only the two ways of writing it are equal, not a text
    // without it.
    EXPECT_NE(field(kComposed), field("cafe"));
    const auto dropdown = [](const QStringList& list) {
        ControlledDropdown::Parameters values;
        values.values = list;
        return values;
    };
    EXPECT_EQ(dropdown({"Go", kComposed}), dropdown({"Go", kDecomposed}));
    // The first two entries agree, so only the counts, 2 and 3, tell these lists apart. A
    // comparison that stopped at the end of the shorter list would call them equal.
    EXPECT_NE(dropdown({"Go", kComposed}), dropdown({"Go", kComposed, "Rust"}));
}

TEST(ComponentPattern, ReplacedCallbackIsTheOneCalledNext) {
    Probe probe;
    QStringList first, second;
    probe.setOnChange([&](const QString& text) { first << text; });
    probe.childChanged("x");
    // Title and width equal the defaults, so the callback is all that is new. It must be stored
    // although no update runs, or "y" would still go to the first list.
    probe.setParameters(ProbeParameters{{}, 0, [&](const QString& text) { second << text; }});
    probe.childChanged("y");
    EXPECT_EQ(first, QStringList{"x"});
    EXPECT_EQ(second, QStringList{"y"});
    EXPECT_EQ(probe.updates, 1);

    probe.setOnChange({});
    probe.childChanged("z");  // an absent callback makes the event a no-op
    EXPECT_EQ(second, QStringList{"y"});
}

TEST(ComponentModelRecord, ComparesIdsAndPlainValues) {
    const ProbeParameters values{"t", 2, {}};
    // The form with one argument leaves the id absent, the same as std::nullopt, and the added
    // callback does not make the models differ.
    EXPECT_EQ(Probe::Model(values), Probe::Model(std::nullopt, ProbeParameters{"t", 2, [](const QString&) {}}));
    EXPECT_NE(Probe::Model(values), Probe::Model(QString(""), values)) << "absent id is not \"\"";
    EXPECT_EQ(Probe::Model(QString("a"), values), Probe::Model(QString("a"), values));
    EXPECT_NE(Probe::Model(QString("a"), values), Probe::Model(QString("a"), ProbeParameters{"u", 2, {}}));
    EXPECT_EQ(Probe::Model().parameters, ProbeParameters{});
    EXPECT_EQ(Probe::Model::type(), "Probe");
    static_assert(viewkit::QuillViewModel<Probe::Model>);
}
