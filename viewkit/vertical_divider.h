#pragma once
#include "viewkit/component.h"

namespace viewkit {

struct VerticalDividerParameters {
    bool operator==(const VerticalDividerParameters&) const = default;
};

// The thin translucent strip between the note list and the editor; its
// owner's constraints give it its size.
class VerticalDivider : public ComponentOf<VerticalDividerParameters> {
public:
    using Model = ComponentModel<VerticalDividerParameters, "VerticalDivider">;

    explicit VerticalDivider(Parameters parameters = {});

    QSize sizeHint() const override { return {0, 0}; }
};

}  // namespace viewkit
