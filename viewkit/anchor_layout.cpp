/*
 * Lays out child views from constraints that tie an edge, size or centre of one view to that of
 * another. AnchorLayout collects views and constraints; sizeHint() and setGeometry() both go
 * through solve(), the first with the host size open, the second with it given. solve() keeps a
 * start, end, size and centre per view and axis, spreads known values through the equations, and
 * fills one gap at a time when it gets stuck. A known value is never overwritten, so the order in
 * which values are found decides conflicts.
 */
#include "viewkit/anchor_layout.h"

#include <QWidgetItem>
#include <algorithm>
#include <array>

namespace viewkit {

namespace {

// These index Span::values, whose array has four places, so the count here must match it.
enum Kind { Start, End, Size, Center };

struct Slot {
    int axis;
    Kind kind;
};

Slot slotOf(AnchorEdge edge, Qt::LayoutDirection direction) {
    const bool rtl = direction == Qt::RightToLeft;
    switch (edge) {
        case AnchorEdge::left: return {0, Start};
        case AnchorEdge::right: return {0, End};
        // Leading and trailing swap sides in a right-to-left host, where trailing becomes {0,
        // Start}; left and right do not.
        case AnchorEdge::leading: return {0, rtl ? End : Start};
        case AnchorEdge::trailing: return {0, rtl ? Start : End};
        case AnchorEdge::width: return {0, Size};
        case AnchorEdge::centerX: return {0, Center};
        case AnchorEdge::top: return {1, Start};
        case AnchorEdge::bottom: return {1, End};
        case AnchorEdge::height: return {1, Size};
        case AnchorEdge::centerY: return {1, Center};
    }
    return {0, Start};
}

struct Value {
    double value = 0;
    bool known = false;
};

// The four values of one view on one axis.
struct Span {
    std::array<Value, 4> values;

    Value& operator[](Kind kind) { return values[kind]; }
    // The first value wins. The false for a known one also lets the loop in solve() end, as it
    // runs while something changes.
    bool set(Kind kind, double value) {
        if (values[kind].known) return false;
        values[kind] = {value, true};
        return true;
    }
    // Two known values fix the other two.
    bool derive() {
        Value& start = values[Start];
        Value& end = values[End];
        Value& size = values[Size];
        Value& center = values[Center];
        bool progress = false;
        // A later formula can supply what an earlier one needs, hence two rounds. With centre 50
        // and end 80, round one finds size 2 * (80 - 50) = 60, and round two start 80 - 60 = 20.
        for (int round = 0; round < 2; ++round) {
            if (start.known && size.known) progress |= set(End, start.value + size.value);
            if (start.known && end.known) progress |= set(Size, end.value - start.value);
            if (end.known && size.known) progress |= set(Start, end.value - size.value);
            if (center.known && size.known) progress |= set(Start, center.value - size.value / 2);
            if (center.known && start.known) progress |= set(Size, 2 * (center.value - start.value));
            if (center.known && end.known) progress |= set(Size, 2 * (end.value - center.value));
            if (start.known && size.known) progress |= set(Center, start.value + size.value / 2);
        }
        return progress;
    }
};

bool hasFixedSize(const QWidget* view, int axis) {
    return axis == 0 ? view->minimumWidth() == view->maximumWidth() : view->minimumHeight() == view->maximumHeight();
}

int fixedSize(const QWidget* view, int axis) { return axis == 0 ? view->minimumWidth() : view->minimumHeight(); }

}  // namespace

AnchorLayout::AnchorLayout(QWidget* host) : QLayout(host) { setContentsMargins(0, 0, 0, 0); }

// QLayout leaves its items to the subclass. Deleting a QWidgetItem doesn't delete its widget,
// which belongs to its parent.
AnchorLayout::~AnchorLayout() {
    while (!items_.isEmpty()) delete items_.takeFirst();
}

// Gives back the host's existing anchor layout, so repeated calls share one. A null host or one
// with another kind of layout yields null, which callers must check.
AnchorLayout* AnchorLayout::of(QWidget* host) {
    if (!host) return nullptr;
    if (QLayout* existing = host->layout()) {
        auto* anchors = dynamic_cast<AnchorLayout*>(existing);
        if (!anchors) qWarning("A view with a layout of its own cannot take anchor constraints");
        return anchors;
    }
    return new AnchorLayout(host);
}

void AnchorLayout::addView(QWidget* view) {
    if (!view || view == parentWidget()) return;
    for (QLayoutItem* item : items_) {
        if (item->widget() == view) return;
    }
    addChildWidget(view);
    items_.append(new QWidgetItem(view));
    invalidate();
}

void AnchorLayout::addConstraint(const LayoutConstraintRef& constraint) {
    addView(constraint->first().view);
    if (constraint->second()) addView(constraint->second()->view);
    constraints_.push_back(constraint);
    invalidate();
}

void AnchorLayout::removeConstraint(const LayoutConstraint* constraint) {
    // Matched by address, not by content. The views stay in the layout and are placed from what
    // remains.
    std::erase_if(constraints_, [constraint](const LayoutConstraintRef& held) { return held.get() == constraint; });
    invalidate();
}

void AnchorLayout::addItem(QLayoutItem* item) {
    items_.append(item);
    invalidate();
}

// value() gives null past the end, which is how QLayout's callers learn to stop.
QLayoutItem* AnchorLayout::itemAt(int index) const { return items_.value(index); }

QLayoutItem* AnchorLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    // The caller now owns the item. Constraints naming its view stay stored, but solve() skips
    // them while the view isn't among the items.
    return items_.takeAt(index);
}

int AnchorLayout::count() const { return int(items_.size()); }

QSize AnchorLayout::sizeHint() const {
    const QSizeF size = solve(std::nullopt).hostSize;
    return QSize(qCeil(size.width()), qCeil(size.height()));
}

QSize AnchorLayout::minimumSize() const { return QSize(0, 0); }

void AnchorLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    // Frames are relative to the host's origin, so they are shifted to where the rect begins.
    for (const auto& [view, frame] : solve(QSizeF(rect.size())).frames) {
        view->setGeometry(QRectF(frame.translated(rect.topLeft())).toRect());
    }
}

AnchorLayout::Solution AnchorLayout::solve(std::optional<QSizeF> hostSize) const {
    QWidget* host = parentWidget();
    std::vector<QWidget*> views{host};
    // Index 0 is the host in views, hints and spans alike; its empty hint keeps the indexes in
    // step and is never read.
    std::vector<QSize> hints{QSize()};
    // Hidden views keep their place in the equations, as constraints do not
    // change with visibility.
    for (QLayoutItem* item : items_) {
        if (QWidget* view = item->widget()) {
            views.push_back(view);
            // An invalid hint of -1 becomes 0 first. The maximum is applied last, so it wins over
            // the minimum.
            const QSize hint = view->sizeHint().expandedTo(QSize(0, 0));
            hints.push_back(hint.expandedTo(view->minimumSize()).boundedTo(view->maximumSize()));
        }
    }
    auto indexOf = [&views](const QWidget* view) {
        auto found = std::find(views.begin(), views.end(), view);
        return found == views.end() ? -1 : int(found - views.begin());
    };
    std::vector<std::array<Span, 2>> spans(views.size());
    for (int axis = 0; axis < 2; ++axis) {
        spans[0][axis].set(Start, 0);
        if (hostSize) {
            spans[0][axis].set(Size, axis == 0 ? hostSize->width() : hostSize->height());
        } else if (host && hasFixedSize(host, axis)) {
            spans[0][axis].set(Size, fixedSize(host, axis));
        }
        for (size_t i = 1; i < views.size(); ++i) {
            if (hasFixedSize(views[i], axis)) spans[i][axis].set(Size, fixedSize(views[i], axis));
        }
    }
    const Qt::LayoutDirection direction = host ? host->layoutDirection() : Qt::LeftToRight;

    struct Equation {
        int first, second;
        Slot firstSlot, secondSlot;
        double constant;
    };
    std::vector<Equation> equations;
    for (const LayoutConstraintRef& constraint : constraints_) {
        // A constraint without a second side gives no equation; fixed sizes enter above, through
        // an equal minimum and maximum.
        if (!constraint->second()) continue;
        const int first = indexOf(constraint->first().view);
        const int second = indexOf(constraint->second()->view);
        const Slot firstSlot = slotOf(constraint->first().edge, direction);
        const Slot secondSlot = slotOf(constraint->second()->edge, direction);
        if (first < 0 || second < 0 || firstSlot.axis != secondSlot.axis) continue;
        equations.push_back({first, second, firstSlot, secondSlot, constraint->constant()});
    }

    auto propagate = [&] {
        bool progress = true;
        while (progress) {
            progress = false;
            for (const Equation& equation : equations) {
                Value& first = spans[equation.first][equation.firstSlot.axis][equation.firstSlot.kind];
                Value& second = spans[equation.second][equation.secondSlot.axis][equation.secondSlot.kind];
                // The rule is first = second + constant, read in either direction. In a host 200
                // wide, a view's start at host start + 10 gives 10, its end at host end - 10 gives
                // 190, and derive() finds size 180.
                if (second.known && !first.known) {
                    first = {second.value + equation.constant, true};
                    progress = true;
                } else if (first.known && !second.known) {
                    second = {first.value - equation.constant, true};
                    progress = true;
                }
            }
            for (auto& viewSpans : spans) {
                for (Span& span : viewSpans) progress |= span.derive();
            }
        }
    };
    // When the equations are exhausted, fill in what they leave open, most
    // constrained first: a size next to a known position, then any size,
    // then a position.
    auto fillOneGap = [&] {
        const size_t n = views.size();
        for (int pass = 0; pass < 3; ++pass) {
            for (size_t i = 1; i < n; ++i) {
                for (int axis = 0; axis < 2; ++axis) {
                    Span& span = spans[i][axis];
                    const bool placed = span[Start].known || span[End].known || span[Center].known;
                    const int hint = axis == 0 ? hints[i].width() : hints[i].height();
                    // One gap per call, because the new value may settle others through the
                    // equations, and a second guess would pre-empt them.
                    if (pass == 0 && placed && !span[Size].known) return span.set(Size, hint);
                    if (pass == 1 && !span[Size].known) return span.set(Size, hint);
                    // All sizes are known by this pass, so a missing start means the view has no
                    // position at all and goes to 0.
                    if (pass == 2 && !span[Start].known) return span.set(Start, 0);
                }
            }
        }
        return false;
    };
    do {
        propagate();
    } while (fillOneGap());

    Solution solution;
    for (int axis = 0; axis < 2; ++axis) {
        Span& span = spans[0][axis];
        // Nothing fixed the host's size, so it reaches to the farthest end: views ending at 80 and
        // 120 make it 120. The ends are known by now.
        if (!span[Size].known) {
            double extent = 0;
            for (size_t i = 1; i < views.size(); ++i) extent = std::max(extent, spans[i][axis][End].value);
            span.set(Size, extent);
        }
    }
    solution.hostSize = QSizeF(std::max(0.0, spans[0][0][Size].value), std::max(0.0, spans[0][1][Size].value));
    for (size_t i = 1; i < views.size(); ++i) {
        // Opposite pins can cross: start 30 and end 20 give size -10, which becomes 0 with the
        // start kept at 30.
        solution.frames.emplace_back(views[i], QRectF(spans[i][0][Start].value, spans[i][1][Start].value,
                                                      std::max(0.0, spans[i][0][Size].value),
                                                      std::max(0.0, spans[i][1][Size].value)));
    }
    return solution;
}

}  // namespace viewkit
