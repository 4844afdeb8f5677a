/*
 * Checks that constraint lists and anchors turn into the widget rectangles they describe. The
 * helper tests mostly build a small scene, apply one list to the view under test, run the parent's
 * layout by hand and compare the resulting geometry. The later tests use the anchor functions
 * directly, keeping some of the constraint handles in order to change or deactivate them after
 * activation. No window is shown, so geometry read before a layout pass would be stale.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "viewkit/anchor_layout.h"
#include "viewkit/constraint.h"

using viewkit::AnchorLayout;
using viewkit::applyConstraints;
using viewkit::Constraint;

namespace {

// A 200 x 100 parent P with a sibling S placed at (0, 0, 60, 30) and the view
// V under test.
struct Scene {
    // Owns both widgets below through Qt parenting, so destroying the scene deletes them.
    QWidget parent;
    QWidget* sibling = new QWidget(&parent);
    QWidget* view = new QWidget(&parent);

    // The parent gets its size before anything is laid out, since every expected rectangle is
    // worked out from 200 x 100.
    Scene() {
        parent.resize(200, 100);
        applyConstraints(sibling, {Constraint::leftEqualTo(&parent), Constraint::topEqualTo(&parent),
                                   Constraint::width(60), Constraint::height(30)});
    }
    // Applies the rules, then forces a full layout pass. Without the explicit setGeometry the
    // hidden parent might never be laid out, and the view would keep its default rectangle.
    QRect place(const std::vector<Constraint>& list) {
        applyConstraints(view, list);
        parent.layout()->activate();
        parent.layout()->setGeometry(parent.rect());
        return view->geometry();
    }
};

}  // namespace

// Table of lists and the rectangles they must give. The lists are built by functions because the
// widgets they refer to exist only once a case has its own scene.
TEST(ConstraintHelper, PlacesAViewByItsRules) {
    struct Case {
        const char* name;
        std::function<std::vector<Constraint>(QWidget* parent, QWidget* sibling)> list;
        QRect expected;
    };
    using C = Constraint;
    // Expected values are x, y, width, height. Pinning all four edges to a 200 x 100 parent must
    // therefore give exactly the parent's rectangle.
    const std::vector<Case> cases = {
        {"pinned to four edges",
         [](QWidget* p, QWidget*) {
             return std::vector{C::topEqualTo(p), C::bottomEqualTo(p), C::leftEqualTo(p), C::rightEqualTo(p)};
         },
         QRect(0, 0, 200, 100)},
        {"10 points of margin left and right",
         [](QWidget* p, QWidget*) {
             // Constants are added to the parent's edge, so a right margin is negative: left is 0
             // + 10, right is 200 - 10 = 190, and the width comes out as 180.
             return std::vector{C::topEqualTo(p), C::bottomEqualTo(p), C::leftEqualToConstant(p, 10),
                                C::rightEqualToConstant(p, -10)};
         },
         QRect(10, 0, 180, 100)},
        {"bottom 10 above the parent's, top 5 below",
         [](QWidget* p, QWidget*) {
             // Top is 0 + 5 and bottom is 100 - 10 = 90, which leaves a height of 85.
             return std::vector{C::topEqualToConstant(p, 5), C::bottomEqualToConstant(p, -10), C::leftEqualTo(p),
                                C::width(20)};
         },
         QRect(0, 5, 20, 85)},
        {"width 0 collapses the view",
         [](QWidget* p, QWidget*) {
             // Zero must count as a real width, not as "no width given".
             return std::vector{C::leftEqualTo(p), C::width(0), C::topEqualTo(p), C::bottomEqualTo(p)};
         },
         QRect(0, 0, 0, 100)},
        {"centred with a fixed size",
         [](QWidget* p, QWidget*) {
             // The centre is (100, 50), so x = 100 - 25 = 75 and y = 50 - 10 = 40.
             return std::vector{C::centerXEqualTo(p), C::centerYEqualTo(p), C::width(50), C::height(20)};
         },
         QRect(75, 40, 50, 20)},
        {"right of and below the sibling, as wide and high",
         [](QWidget*, QWidget* s) {
             // The sibling's right edge is 60 and its bottom edge is 30, which become the view's x
             // and y.
             return std::vector{C::leftEqualToRight(s), C::topEqualToBottom(s), C::widthEqualTo(s),
                                C::heightEqualTo(s)};
         },
         QRect(60, 30, 60, 30)},
        {"ending where the sibling starts",
         [](QWidget* p, QWidget* s) {
             // The sibling starts at (0, 0), so a 10 x 10 view ending there begins at (-10, -10).
             // The left rule repeats what right and width already imply, and must agree with them.
             // Positions outside the parent are not clamped.
             return std::vector{C::rightEqualToLeft(s), C::bottomEqualToTop(s), C::width(10), C::height(10),
                                C::leftEqualToConstant(p, -10)};
         },
         QRect(-10, -10, 10, 10)},
        {"flush with the sibling's right and bottom edges",
         [](QWidget*, QWidget* s) {
             // Size is subtracted from the shared edges: x = 60 - 20 = 40, y = 30 - 5 = 25.
             return std::vector{C::rightEqualTo(s), C::bottomEqualTo(s), C::width(20), C::height(5)};
         },
         QRect(40, 25, 20, 5)},
        {"right edge from the parent, left edge from the sibling",
         [](QWidget* p, QWidget* s) {
             // No size is given, so both dimensions come from opposite edges: 200 - 60 = 140 wide
             // and 100 - 0 = 100 high.
             return std::vector{C::leftEqualToRight(s), C::rightEqualTo(p), C::topEqualTo(s), C::bottomEqualTo(p)};
         },
         QRect(60, 0, 140, 100)},
    };
    for (const Case& c : cases) {
        // A fresh scene for each case keeps the constraints of one row from adding to those of the
        // next.
        Scene scene;
        EXPECT_EQ(scene.place(c.list(&scene.parent, scene.sibling)), c.expected) << c.name;
    }
}

// A layout that skipped hidden widgets would lose the sibling's right edge at 60, and the view
// would move.
TEST(ConstraintHelper, AHiddenViewStillAnchorsItsNeighbours) {
    Scene scene;
    scene.sibling->hide();
    EXPECT_EQ(scene.place({Constraint::leftEqualToRight(scene.sibling), Constraint::width(10),
                           Constraint::topEqualTo(&scene.parent), Constraint::height(10)}),
              QRect(60, 0, 10, 10));
}

// With mirroring the view would land at 200 - 10 - 30 = 160; left must stay the physical left
// edge, giving x = 10.
TEST(ConstraintHelper, LeftAndRightStayAbsoluteInRightToLeftLayouts) {
    Scene scene;
    scene.parent.setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(scene.place({Constraint::leftEqualToConstant(&scene.parent, 10), Constraint::width(30),
                           Constraint::topEqualTo(&scene.parent), Constraint::height(5)}),
              QRect(10, 0, 30, 5));
}

// Building constraints and activating them are separate steps, and the returned order matches the
// list's order.
TEST(ConstraintHelper, ListsMakeOneInactiveConstraintPerElement) {
    Scene scene;
    const auto made = viewkit::constraints(scene.view, {Constraint::width(5), Constraint::topEqualTo(&scene.parent)});
    // Fatal, because the lines below index both elements.
    ASSERT_EQ(made.size(), 2u);
    EXPECT_FALSE(made[0]->isActive());
    EXPECT_FALSE(made[1]->isActive());
    EXPECT_EQ(made[0]->constant(), 5);
    EXPECT_EQ(made[1]->second()->view, &scene.parent);
    EXPECT_TRUE(viewkit::constraints(scene.view, {}).empty());
}

// Even with no rules to solve, the view must become an item of the parent's layout.
TEST(ConstraintHelper, AnEmptyListStillHandsTheViewToTheAnchorLayout) {
    Scene scene;
    applyConstraints(scene.view, {});
    // The cast gives null both for a missing layout and for one of another type, so the fatal
    // check comes before indexOf, which returns -1 for a widget it does not hold.
    auto* layout = dynamic_cast<AnchorLayout*>(scene.parent.layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_GE(layout->indexOf(scene.view), 0);
}

TEST(AnchorLayout, KeptConstraintsChangeTheLayoutLater) {
    Scene scene;
    // The handles for width and left are kept, because the test changes them after activation.
    auto width = viewkit::equal(viewkit::widthAnchor(scene.view), 40);
    auto left = viewkit::equal(viewkit::leftAnchor(scene.view), viewkit::leftAnchor(&scene.parent), 0);
    viewkit::activate({width, left, viewkit::equal(viewkit::topAnchor(scene.view), viewkit::topAnchor(&scene.parent)),
                       viewkit::equal(viewkit::heightAnchor(scene.view), 10)});
    // Runs the solver again on each call, so that a changed constant or a deactivated rule shows
    // up in the geometry.
    auto solved = [&] {
        scene.parent.layout()->setGeometry(scene.parent.rect());
        return scene.view->geometry();
    };
    EXPECT_EQ(solved(), QRect(0, 0, 40, 10));
    width->setConstant(70);
    left->setConstant(15);
    EXPECT_EQ(solved(), QRect(15, 0, 70, 10));
    // Only the width still speaks for the horizontal axis now, so the x position is undetermined.
    left->setActive(false);
    EXPECT_EQ(solved().x(), 0) << "an open position falls back to 0";
}

TEST(AnchorLayout, HostSizeFollowsItsChildrenWhenOpen) {
    // A label of natural width, a fixed 40-wide field 10 to its right: the
    // host's size hint spans both.
    QWidget host;
    auto* label = new QLabel("Indent width", &host);
    auto* field = new QWidget(&host);
    using namespace viewkit;
    // The horizontal rules form one chain from the host's leading edge through the label, a gap of
    // 10 and the field to the host's trailing edge. The label's width is the one open value, so
    // its own size hint fills it.
    activate({equal(heightAnchor(&host), 20), equal(leadingAnchor(label), leadingAnchor(&host)),
              equal(topAnchor(label), topAnchor(&host), 4), equal(bottomAnchor(label), bottomAnchor(&host)),
              equal(leadingAnchor(field), trailingAnchor(label), 10), equal(widthAnchor(field), 40),
              equal(topAnchor(field), topAnchor(&host)), equal(bottomAnchor(field), bottomAnchor(&host)),
              equal(trailingAnchor(field), trailingAnchor(&host))});
    const int labelWidth = label->sizeHint().width();
    // The gap of 10 and the field's 40 make the 50 added to the label's width; the height is the
    // fixed 20.
    EXPECT_EQ(host.sizeHint(), QSize(labelWidth + 50, 20));
    host.resize(host.sizeHint());
    host.layout()->setGeometry(host.rect());
    EXPECT_EQ(label->geometry(), QRect(0, 4, labelWidth, 16));
    EXPECT_EQ(field->geometry(), QRect(labelWidth + 10, 0, 40, 20));

    // Leading and trailing follow the layout direction, unlike left and right. The chain now runs
    // from the right, and the field ends at x = 0.
    host.setLayoutDirection(Qt::RightToLeft);
    host.layout()->setGeometry(host.rect());
    EXPECT_EQ(field->geometry().x(), 0) << "leading is the right edge now";
}

// A size rule names no other view, so it can be applied to the widget itself without installing a
// layout on the parent, which would take over the position set by hand.
TEST(AnchorLayout, AFixedSizeLeavesAParentWithoutLayoutAlone) {
    QWidget parent;
    auto* view = new QWidget(&parent);
    view->move(30, 40);
    auto height = viewkit::equal(viewkit::heightAnchor(view), 12);
    height->setActive(true);
    EXPECT_EQ(parent.layout(), nullptr);
    EXPECT_EQ(view->height(), 12);
    EXPECT_EQ(view->pos(), QPoint(30, 40));
    height->setActive(false);
    // Deactivating must lift the limit again; QWIDGETSIZE_MAX is Qt's value for an unlimited
    // maximum.
    EXPECT_EQ(view->maximumHeight(), QWIDGETSIZE_MAX);
}
