/*
 * Switches constraints on and off along two paths. One with a single anchor becomes the view's own
 * minimum and maximum size. One between two anchors is registered with the AnchorLayout of the
 * widget that host() finds, so the views need their parents before setActive(true). While active,
 * a new constant resizes the view or asks for a new layout; otherwise it waits for activation.
 */
#include "viewkit/layout_constraint.h"

#include "viewkit/anchor_layout.h"

namespace viewkit {

namespace {

bool isDimension(AnchorEdge edge) { return edge == AnchorEdge::width || edge == AnchorEdge::height; }

}  // namespace

LayoutConstraint::LayoutConstraint(Anchor first, std::optional<Anchor> second, double constant)
    : first_(std::move(first)), second_(std::move(second)), constant_(constant) {}

// For a pair this is the containing view when one is the other's parent, else the first view's
// parent. It is null when a view is null or that parent does not exist.
QWidget* LayoutConstraint::host() const {
    QWidget* view = first_.view;
    if (!view) return nullptr;
    if (!second_) return view->parentWidget() ? view->parentWidget() : view;
    QWidget* other = second_->view;
    if (!other) return nullptr;
    if (other == view->parentWidget() || other == view) return other;
    if (view == other->parentWidget()) return view;
    return view->parentWidget();
}

void LayoutConstraint::setConstant(double constant) {
    if (constant_ == constant) return;
    constant_ = constant;
    if (!active_) return;
    if (!second_) {
        applyFixedSize(true);
    } else {
        relayout();
    }
}

void LayoutConstraint::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    if (!second_) {
        // A dimension pinned to a constant is the view's fixed size, which
        // every Qt layout (ours included) honours.
        applyFixedSize(active);
        return;
    }
    QWidget* hostWidget = host();
    AnchorLayout* layout = hostWidget ? AnchorLayout::of(hostWidget) : nullptr;
    if (!layout) return;
    // While active the layout keeps the constraint alive; the owner's
    // reference decides how long it lives after that.
    if (active) {
        layout->addConstraint(shared_from_this());
    } else {
        layout->removeConstraint(this);
    }
}

void LayoutConstraint::applyFixedSize(bool active) {
    QWidget* view = first_.view;
    if (!view || !isDimension(first_.edge)) return;
    // 40.4 becomes 40, and a negative constant becomes 0. Switching off sets Qt's default limits,
    // 0 and QWIDGETSIZE_MAX, not those the view had before.
    const int size = qMax(0, qRound(constant_));
    if (first_.edge == AnchorEdge::width) {
        view->setMinimumWidth(active ? size : 0);
        view->setMaximumWidth(active ? size : QWIDGETSIZE_MAX);
    } else {
        view->setMinimumHeight(active ? size : 0);
        view->setMaximumHeight(active ? size : QWIDGETSIZE_MAX);
    }
    // A fixed size needs no layout of the parent's; one that places views by
    // anchors takes the view in.
    if (QWidget* parent = view->parentWidget()) {
        if (auto* layout = dynamic_cast<AnchorLayout*>(parent->layout())) layout->addView(view);
    }
}

void LayoutConstraint::relayout() const {
    if (QWidget* hostWidget = host()) {
        // The layout's cached sizes are dropped first; updateGeometry() then tells the host's
        // parent that its size hint may have changed.
        if (QLayout* layout = hostWidget->layout()) layout->invalidate();
        hostWidget->updateGeometry();
    }
}

// Shared ownership is required, since setActive() calls shared_from_this(), which throws for an
// object no shared_ptr holds.
LayoutConstraintRef equal(const Anchor& first, const Anchor& second, double constant) {
    return std::make_shared<LayoutConstraint>(first, second, constant);
}

LayoutConstraintRef equal(const Anchor& dimension, double constant) {
    return std::make_shared<LayoutConstraint>(dimension, std::nullopt, constant);
}

void activate(const LayoutConstraints& constraints) {
    for (const LayoutConstraintRef& constraint : constraints) constraint->setActive(true);
}

void deactivate(const LayoutConstraints& constraints) {
    for (const LayoutConstraintRef& constraint : constraints) constraint->setActive(false);
}

}  // namespace viewkit
