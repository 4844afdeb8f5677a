/*
 * Builds the named colours from packed 0xRRGGBB values, each in a function-local static, which C++
 * initialises once even when several threads ask first.
 */
#include "viewkit/colors.h"

namespace viewkit {

QColor colorLiteral(float red, float green, float blue, float alpha) {
    return QColor::fromRgbF(red, green, blue, alpha);
}

QColor colorFromRgb(unsigned rgb, float alpha) {
    // Each byte is shifted to the bottom, masked and divided by 255: 0x281E3C gives 40, 30 and 60,
    // or about 0.157, 0.118 and 0.235.
    return colorLiteral(float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f,
                        float(rgb & 0xFF) / 255.0f, alpha);
}

const QColor& Colors::app0() {
    static const QColor color = colorFromRgb(0x281E3C);
    return color;
}

const QColor& Colors::app1() {
    static const QColor color = colorFromRgb(0x140A1B);
    return color;
}

const QColor& Colors::app2() {
    static const QColor color = colorFromRgb(0x323232, 0.4f);
    return color;
}

const QColor& visualEffectFill() {
    static const QColor color = colorFromRgb(0x44424A);
    return color;
}

#define QUILL_DEFINE_COLOR(name, rgb)              \
    const QColor& Colors::name() {                 \
        static const QColor color = colorFromRgb(rgb); \
        return color;                              \
    }
QUILL_PALETTE(QUILL_DEFINE_COLOR)
#undef QUILL_DEFINE_COLOR

}  // namespace viewkit
