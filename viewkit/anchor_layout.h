#pragma once
#include <QLayout>
#include <QList>
#include <QRect>

#include "viewkit/layout_constraint.h"

namespace viewkit {

// Places the children of one widget by the active equality constraints
// between them and the widget. Qt has no constraint solver; these equations
// only ever join one edge, centre or size to another plus a constant, so
// they are solved by propagation: a value becomes known from the other side
// of an equation, and two known values of a view on one axis give the other
// two. Where the equations leave a size open the view's size hint fills it,
// and where they leave a position open the view sits at 0.
class AnchorLayout : public QLayout {
public:
    explicit AnchorLayout(QWidget* host);
    ~AnchorLayout() override;

    // The anchor layout of `host`, made when it has no layout yet; null when
    // the host already has a layout of another kind.
    static AnchorLayout* of(QWidget* host);

    void addView(QWidget* view);
    void addConstraint(const LayoutConstraintRef& constraint);
    void removeConstraint(const LayoutConstraint* constraint);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

    // The frames the constraints give the children (in the host's
    // coordinates) for a host of `size`, or of its own extent when absent.
    struct Solution {
        QSizeF hostSize;
        std::vector<std::pair<QWidget*, QRectF>> frames;
    };
    Solution solve(std::optional<QSizeF> hostSize) const;

private:
    QList<QLayoutItem*> items_;
    LayoutConstraints constraints_;
};

}  // namespace viewkit
