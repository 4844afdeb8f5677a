/*
 * Gives the divider its fill colour, then builds it on construction.
 */
#include "viewkit/vertical_divider.h"

#include "viewkit/colors.h"

namespace viewkit {

VerticalDivider::VerticalDivider(Parameters parameters) : ComponentOf(parameters) {
    setFillColor(Colors::app2());
    build();
}

}  // namespace viewkit
