#pragma once
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

namespace viewkit {

enum class AnchorEdge { left, right, top, bottom, leading, trailing, width, height, centerX, centerY };

struct Anchor {
    QPointer<QWidget> view;
    AnchorEdge edge;
};

inline Anchor leftAnchor(QWidget* view) { return {view, AnchorEdge::left}; }
inline Anchor rightAnchor(QWidget* view) { return {view, AnchorEdge::right}; }
inline Anchor topAnchor(QWidget* view) { return {view, AnchorEdge::top}; }
inline Anchor bottomAnchor(QWidget* view) { return {view, AnchorEdge::bottom}; }
inline Anchor leadingAnchor(QWidget* view) { return {view, AnchorEdge::leading}; }
inline Anchor trailingAnchor(QWidget* view) { return {view, AnchorEdge::trailing}; }
inline Anchor widthAnchor(QWidget* view) { return {view, AnchorEdge::width}; }
inline Anchor heightAnchor(QWidget* view) { return {view, AnchorEdge::height}; }
inline Anchor centerXAnchor(QWidget* view) { return {view, AnchorEdge::centerX}; }
inline Anchor centerYAnchor(QWidget* view) { return {view, AnchorEdge::centerY}; }

// One equality between two anchors (first = second + constant) or between a
// dimension and a constant (first = constant). Inactive when made; owners
// that change the constant or the activity later keep the reference.
// Always made through equal(), so that the host layout can share it.
class LayoutConstraint : public std::enable_shared_from_this<LayoutConstraint> {
public:
    LayoutConstraint(Anchor first, std::optional<Anchor> second, double constant);

    const Anchor& first() const { return first_; }
    const std::optional<Anchor>& second() const { return second_; }
    double constant() const { return constant_; }
    void setConstant(double constant);
    bool isActive() const { return active_; }
    void setActive(bool active);

    // The widget whose layout places the views this constraint joins.
    QWidget* host() const;

private:
    void applyFixedSize(bool active);
    void relayout() const;

    Anchor first_;
    std::optional<Anchor> second_;
    double constant_;
    bool active_ = false;
};

using LayoutConstraintRef = std::shared_ptr<LayoutConstraint>;
using LayoutConstraints = std::vector<LayoutConstraintRef>;

LayoutConstraintRef equal(const Anchor& first, const Anchor& second, double constant = 0);
LayoutConstraintRef equal(const Anchor& dimension, double constant);

// Activates (or deactivates) a batch, in list order.
void activate(const LayoutConstraints& constraints);
void deactivate(const LayoutConstraints& constraints);

}  // namespace viewkit
