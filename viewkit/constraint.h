#pragma once
#include <QPointer>
#include <QWidget>
#include <vector>

#include "viewkit/layout_constraint.h"

namespace viewkit {

// A short declarative form for the common layout cases: a list of these
// says how one view sits against fixed sizes or other views. Left and right
// are the absolute edges, whatever the writing direction.
class Constraint {
public:
    enum class Kind {
        width,
        widthEqualTo,
        height,
        heightEqualTo,
        topEqualTo,
        bottomEqualTo,
        leftEqualTo,
        rightEqualTo,
        centerXEqualTo,
        centerYEqualTo,
        topEqualToConstant,
        bottomEqualToConstant,
        leftEqualToConstant,
        rightEqualToConstant,
        topEqualToBottom,
        bottomEqualToTop,
        leftEqualToRight,
        rightEqualToLeft,
    };

    static Constraint width(double constant) { return {Kind::width, nullptr, constant}; }
    static Constraint widthEqualTo(QWidget* other) { return {Kind::widthEqualTo, other, 0}; }
    static Constraint height(double constant) { return {Kind::height, nullptr, constant}; }
    static Constraint heightEqualTo(QWidget* other) { return {Kind::heightEqualTo, other, 0}; }
    static Constraint topEqualTo(QWidget* other) { return {Kind::topEqualTo, other, 0}; }
    static Constraint bottomEqualTo(QWidget* other) { return {Kind::bottomEqualTo, other, 0}; }
    static Constraint leftEqualTo(QWidget* other) { return {Kind::leftEqualTo, other, 0}; }
    static Constraint rightEqualTo(QWidget* other) { return {Kind::rightEqualTo, other, 0}; }
    static Constraint centerXEqualTo(QWidget* other) { return {Kind::centerXEqualTo, other, 0}; }
    static Constraint centerYEqualTo(QWidget* other) { return {Kind::centerYEqualTo, other, 0}; }
    static Constraint topEqualToConstant(QWidget* other, double c) { return {Kind::topEqualToConstant, other, c}; }
    static Constraint bottomEqualToConstant(QWidget* other, double c) {
        return {Kind::bottomEqualToConstant, other, c};
    }
    static Constraint leftEqualToConstant(QWidget* other, double c) { return {Kind::leftEqualToConstant, other, c}; }
    static Constraint rightEqualToConstant(QWidget* other, double c) {
        return {Kind::rightEqualToConstant, other, c};
    }
    static Constraint topEqualToBottom(QWidget* other) { return {Kind::topEqualToBottom, other, 0}; }
    static Constraint bottomEqualToTop(QWidget* other) { return {Kind::bottomEqualToTop, other, 0}; }
    static Constraint leftEqualToRight(QWidget* other) { return {Kind::leftEqualToRight, other, 0}; }
    static Constraint rightEqualToLeft(QWidget* other) { return {Kind::rightEqualToLeft, other, 0}; }

    Kind kind() const { return kind_; }
    QWidget* other() const { return other_; }
    double constant() const { return constant_; }

    // The one new, inactive constraint this case makes for `view`.
    LayoutConstraintRef layoutConstraint(QWidget* view) const;

private:
    Constraint(Kind kind, QWidget* other, double constant) : kind_(kind), other_(other), constant_(constant) {}

    Kind kind_;
    QPointer<QWidget> other_;
    double constant_;
};

// The constraints of a list for `view`, one per element, none active.
LayoutConstraints constraints(QWidget* view, const std::vector<Constraint>& list);

// Places `view` by its parent's anchor layout and activates the list's
// constraints together. Keeps no reference to them.
void applyConstraints(QWidget* view, const std::vector<Constraint>& list);

}  // namespace viewkit
