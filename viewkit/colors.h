#pragma once
#include <QColor>

#include "viewkit/palette_table.h"

namespace viewkit {

// The application's palette: its three own colours, then the Material
// palette. Each member is built on first use and shared for the process.
class Colors {
public:
    Colors() = delete;

    static const QColor& app0();
    static const QColor& app1();
    static const QColor& app2();

#define QUILL_DECLARE_COLOR(name, rgb) static const QColor& name();
    QUILL_PALETTE(QUILL_DECLARE_COLOR)
#undef QUILL_DECLARE_COLOR
};

// The solid fill that stands in for the dark vibrant material behind the
// notes window's content and its list. Light enough that both selection
// fills (app0, app1) and the welcome frame (app1) stand out from it, at
// 1.58:1 and 1.95:1 contrast.
const QColor& visualEffectFill();

// The colour of an 8-bit red, green, blue triple (0xRRGGBB) and alpha, with
// each channel kept at single precision as the palette stores it.
QColor colorLiteral(float red, float green, float blue, float alpha);
QColor colorFromRgb(unsigned rgb, float alpha = 1.0f);

}  // namespace viewkit
