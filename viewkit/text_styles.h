#pragma once
#include "viewkit/text_style.h"

namespace viewkit {

// The application's shared text styles, each built once on first use.
class TextStyles {
public:
    TextStyles() = delete;

    static const TextStyle& headline();
    static const TextStyle& subheadline();
    static const TextStyle& noteListTitle();
    static const TextStyle& noteListDate();
    static const TextStyle& noteListLanguage();
    static const TextStyle& regularWhite();
    static const TextStyle& regularBlack();
    static const TextStyle& regularAccent();
    static const TextStyle& label();
    static const TextStyle& sectionTitle();
};

}  // namespace viewkit
