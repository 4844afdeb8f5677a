/*
 * Turns the short declarative cases into equality constraints between anchors. A list is converted
 * element by element, in its own order, for one view. Applying it first puts the view into its
 * parent's anchor layout and then activates the whole list in one call.
 */
#include "viewkit/constraint.h"

#include "viewkit/anchor_layout.h"

namespace viewkit {

LayoutConstraintRef Constraint::layoutConstraint(QWidget* view) const {
    QWidget* o = other_;
    // In the EqualToConstant cases the constant is added to the other view's edge: with that
    // view's bottom at 100, bottomEqualToConstant with -8 puts this view's bottom at 92.
    switch (kind_) {
        case Kind::width: return equal(widthAnchor(view), constant_);
        case Kind::widthEqualTo: return equal(widthAnchor(view), widthAnchor(o));
        case Kind::height: return equal(heightAnchor(view), constant_);
        case Kind::heightEqualTo: return equal(heightAnchor(view), heightAnchor(o));
        case Kind::topEqualTo: return equal(topAnchor(view), topAnchor(o));
        case Kind::bottomEqualTo: return equal(bottomAnchor(view), bottomAnchor(o));
        case Kind::leftEqualTo: return equal(leftAnchor(view), leftAnchor(o));
        case Kind::rightEqualTo: return equal(rightAnchor(view), rightAnchor(o));
        case Kind::centerXEqualTo: return equal(centerXAnchor(view), centerXAnchor(o));
        case Kind::centerYEqualTo: return equal(centerYAnchor(view), centerYAnchor(o));
        case Kind::topEqualToConstant: return equal(topAnchor(view), topAnchor(o), constant_);
        case Kind::bottomEqualToConstant: return equal(bottomAnchor(view), bottomAnchor(o), constant_);
        case Kind::leftEqualToConstant: return equal(leftAnchor(view), leftAnchor(o), constant_);
        case Kind::rightEqualToConstant: return equal(rightAnchor(view), rightAnchor(o), constant_);
        case Kind::topEqualToBottom: return equal(topAnchor(view), bottomAnchor(o));
        case Kind::bottomEqualToTop: return equal(bottomAnchor(view), topAnchor(o));
        case Kind::leftEqualToRight: return equal(leftAnchor(view), rightAnchor(o));
        case Kind::rightEqualToLeft: return equal(rightAnchor(view), leftAnchor(o));
    }
    // The cases above cover every Kind; this return serves only a value outside the enumeration.
    return equal(widthAnchor(view), 0);
}

LayoutConstraints constraints(QWidget* view, const std::vector<Constraint>& list) {
    LayoutConstraints made;
    made.reserve(list.size());
    for (const Constraint& constraint : list) made.push_back(constraint.layoutConstraint(view));
    return made;
}

void applyConstraints(QWidget* view, const std::vector<Constraint>& list) {
    // The view needs its parent before this call. With no parent, or one whose layout is of
    // another kind, joining is skipped and the constraints are still activated.
    if (QWidget* parent = view->parentWidget()) {
        if (AnchorLayout* layout = AnchorLayout::of(parent)) layout->addView(view);
    }
    activate(constraints(view, list));
}

}  // namespace viewkit
