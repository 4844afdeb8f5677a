#pragma once
#include "viewkit/component.h"

#include <QBoxLayout>
#include <QColor>
#include <optional>

// A borderless box with an optional fill, for the containers and lines of
// the notes window's panels.
class PlainBox final : public viewkit::Component {
public:
    explicit PlainBox(std::optional<QColor> fill = std::nullopt) {
        setFillColor(std::move(fill));
        build();
    }
};

// A box layout on host with the given margins and spacing.
inline QBoxLayout* makeBoxLayout(QWidget* host, QBoxLayout::Direction direction, QMargins margins = {}, int spacing = 0) {
    auto* layout = new QBoxLayout(direction, host);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}
