#include "app/editor/editor_tables.h"

#include <Qsci/qsciscintillabase.h>

namespace {

constexpr int32_t keyDefinition(int32_t key, int32_t modifiers) { return key | (modifiers << 16); }

// 0xBBGGRR from colour fractions, as the palette gives them.
int32_t packColour(double red, double green, double blue) {
    auto channel = [](double fraction) { return static_cast<int32_t>(fraction * 255.0 + 0.5); };
    return channel(red) | channel(green) << 8 | channel(blue) << 16;
}

}  // namespace

const std::map<int32_t, int32_t>& noteViewKeyBindings() {
    using B = QsciScintillaBase;
    // Modifiers keep their macOS meaning: Command is Ctrl, Option is Alt,
    // Control is Meta. Qt reports letters in upper case, so the line-delete
    // binding is on 'K'.
    static const auto* bindings = new std::map<int32_t, int32_t>{
        {keyDefinition(B::SCK_LEFT, B::SCMOD_CTRL), B::SCI_VCHOMEWRAP},
        {keyDefinition(B::SCK_RIGHT, B::SCMOD_CTRL), B::SCI_LINEENDWRAP},
        {keyDefinition(B::SCK_LEFT, B::SCMOD_CTRL | B::SCMOD_SHIFT), B::SCI_VCHOMEWRAPEXTEND},
        {keyDefinition(B::SCK_RIGHT, B::SCMOD_CTRL | B::SCMOD_SHIFT), B::SCI_LINEENDWRAPEXTEND},
        {keyDefinition(B::SCK_LEFT, B::SCMOD_ALT), B::SCI_WORDLEFT},
        {keyDefinition(B::SCK_RIGHT, B::SCMOD_ALT), B::SCI_WORDRIGHTEND},
        {keyDefinition(B::SCK_LEFT, B::SCMOD_ALT | B::SCMOD_SHIFT), B::SCI_WORDLEFTEXTEND},
        {keyDefinition(B::SCK_RIGHT, B::SCMOD_ALT | B::SCMOD_SHIFT), B::SCI_WORDRIGHTENDEXTEND},
        {keyDefinition('K', B::SCMOD_META), B::SCI_DELLINERIGHT},
    };
    return *bindings;
}

const std::map<int32_t, int32_t>& noteViewStyleColors() {
    static const auto* colours = new std::map<int32_t, int32_t>{
        {1, packColour(0.6, 0.6, 0.6)},                           // comment
        {3, packColour(0.25882354, 0.75686276, 0.96862745)},      // number
        {8, packColour(0.46666667, 0.7647059, 0.26666668)},       // string
        {11, packColour(1, 1, 1)},                                // variable.source
        {12, packColour(0.61896956, 0.4458056, 0.96862745)},      // keyword
    };
    return *colours;
}
