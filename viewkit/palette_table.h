#pragma once
// The 2014 Material Design palette, hue by hue; each row names a member of
// Colors and its published 8-bit value. Expanded by colors.h and colors.cpp.

#define QUILL_HUE_SHADES(X, hue, c50, c100, c200, c300, c400, c500, c600, c700, c800, c900) \
    X(hue##50, c50) X(hue##100, c100) X(hue##200, c200) X(hue##300, c300) X(hue##400, c400)     \
    X(hue##500, c500) X(hue##600, c600) X(hue##700, c700) X(hue##800, c800) X(hue##900, c900)

#define QUILL_HUE_ACCENTS(X, hue, a100, a200, a400, a700) \
    X(hue##A100, a100) X(hue##A200, a200) X(hue##A400, a400) X(hue##A700, a700)

#define QUILL_PALETTE(X)                                                                                      \
    QUILL_HUE_SHADES(X, red, 0xFFEBEE, 0xFFCDD2, 0xEF9A9A, 0xE57373, 0xEF5350, 0xF44336, 0xE53935, 0xD32F2F, \
                     0xC62828, 0xB71C1C)                                                                      \
    QUILL_HUE_ACCENTS(X, red, 0xFF8A80, 0xFF5252, 0xFF1744, 0xD50000)                                         \
    QUILL_HUE_SHADES(X, pink, 0xFCE4EC, 0xF8BBD0, 0xF48FB1, 0xF06292, 0xEC407A, 0xE91E63, 0xD81B60, 0xC2185B, \
                     0xAD1457, 0x880E4F)                                                                      \
    QUILL_HUE_ACCENTS(X, pink, 0xFF80AB, 0xFF4081, 0xF50057, 0xC51162)                                        \
    QUILL_HUE_SHADES(X, purple, 0xF3E5F5, 0xE1BEE7, 0xCE93D8, 0xBA68C8, 0xAB47BC, 0x9C27B0, 0x8E24AA,         \
                     0x7B1FA2, 0x6A1B9A, 0x4A148C)                                                            \
    QUILL_HUE_ACCENTS(X, purple, 0xEA80FC, 0xE040FB, 0xD500F9, 0xAA00FF)                                      \
    QUILL_HUE_SHADES(X, deepPurple, 0xEDE7F6, 0xD1C4E9, 0xB39DDB, 0x9575CD, 0x7E57C2, 0x673AB7, 0x5E35B1,     \
                     0x512DA8, 0x4527A0, 0x311B92)                                                            \
    QUILL_HUE_ACCENTS(X, deepPurple, 0xB388FF, 0x7C4DFF, 0x651FFF, 0x6200EA)                                  \
    QUILL_HUE_SHADES(X, indigo, 0xE8EAF6, 0xC5CAE9, 0x9FA8DA, 0x7986CB, 0x5C6BC0, 0x3F51B5, 0x3949AB,         \
                     0x303F9F, 0x283593, 0x1A237E)                                                            \
    QUILL_HUE_ACCENTS(X, indigo, 0x8C9EFF, 0x536DFE, 0x3D5AFE, 0x304FFE)                                      \
    QUILL_HUE_SHADES(X, blue, 0xE3F2FD, 0xBBDEFB, 0x90CAF9, 0x64B5F6, 0x42A5F5, 0x2196F3, 0x1E88E5, 0x1976D2, \
                     0x1565C0, 0x0D47A1)                                                                      \
    QUILL_HUE_ACCENTS(X, blue, 0x82B1FF, 0x448AFF, 0x2979FF, 0x2962FF)                                        \
    QUILL_HUE_SHADES(X, lightBlue, 0xE1F5FE, 0xB3E5FC, 0x81D4FA, 0x4FC3F7, 0x29B6F6, 0x03A9F4, 0x039BE5,      \
                     0x0288D1, 0x0277BD, 0x01579B)                                                            \
    QUILL_HUE_ACCENTS(X, lightBlue, 0x80D8FF, 0x40C4FF, 0x00B0FF, 0x0091EA)                                   \
    QUILL_HUE_SHADES(X, cyan, 0xE0F7FA, 0xB2EBF2, 0x80DEEA, 0x4DD0E1, 0x26C6DA, 0x00BCD4, 0x00ACC1, 0x0097A7, \
                     0x00838F, 0x006064)                                                                      \
    QUILL_HUE_ACCENTS(X, cyan, 0x84FFFF, 0x18FFFF, 0x00E5FF, 0x00B8D4)                                        \
    QUILL_HUE_SHADES(X, teal, 0xE0F2F1, 0xB2DFDB, 0x80CBC4, 0x4DB6AC, 0x26A69A, 0x009688, 0x00897B, 0x00796B, \
                     0x00695C, 0x004D40)                                                                      \
    QUILL_HUE_ACCENTS(X, teal, 0xA7FFEB, 0x64FFDA, 0x1DE9B6, 0x00BFA5)                                        \
    QUILL_HUE_SHADES(X, green, 0xE8F5E9, 0xC8E6C9, 0xA5D6A7, 0x81C784, 0x66BB6A, 0x4CAF50, 0x43A047,          \
                     0x388E3C, 0x2E7D32, 0x1B5E20)                                                            \
    QUILL_HUE_ACCENTS(X, green, 0xB9F6CA, 0x69F0AE, 0x00E676, 0x00C853)                                       \
    QUILL_HUE_SHADES(X, lightGreen, 0xF1F8E9, 0xDCEDC8, 0xC5E1A5, 0xAED581, 0x9CCC65, 0x8BC34A, 0x7CB342,     \
                     0x689F38, 0x558B2F, 0x33691E)                                                            \
    QUILL_HUE_ACCENTS(X, lightGreen, 0xCCFF90, 0xB2FF59, 0x76FF03, 0x64DD17)                                  \
    QUILL_HUE_SHADES(X, lime, 0xF9FBE7, 0xF0F4C3, 0xE6EE9C, 0xDCE775, 0xD4E157, 0xCDDC39, 0xC0CA33, 0xAFB42B, \
                     0x9E9D24, 0x827717)                                                                      \
    QUILL_HUE_ACCENTS(X, lime, 0xF4FF81, 0xEEFF41, 0xC6FF00, 0xAEEA00)                                        \
    QUILL_HUE_SHADES(X, yellow, 0xFFFDE7, 0xFFF9C4, 0xFFF59D, 0xFFF176, 0xFFEE58, 0xFFEB3B, 0xFDD835,         \
                     0xFBC02D, 0xF9A825, 0xF57F17)                                                            \
    QUILL_HUE_ACCENTS(X, yellow, 0xFFFF8D, 0xFFFF00, 0xFFEA00, 0xFFD600)                                      \
    QUILL_HUE_SHADES(X, amber, 0xFFF8E1, 0xFFECB3, 0xFFE082, 0xFFD54F, 0xFFCA28, 0xFFC107, 0xFFB300,          \
                     0xFFA000, 0xFF8F00, 0xFF6F00)                                                            \
    QUILL_HUE_ACCENTS(X, amber, 0xFFE57F, 0xFFD740, 0xFFC400, 0xFFAB00)                                       \
    QUILL_HUE_SHADES(X, orange, 0xFFF3E0, 0xFFE0B2, 0xFFCC80, 0xFFB74D, 0xFFA726, 0xFF9800, 0xFB8C00,         \
                     0xF57C00, 0xEF6C00, 0xE65100)                                                            \
    QUILL_HUE_ACCENTS(X, orange, 0xFFD180, 0xFFAB40, 0xFF9100, 0xFF6D00)                                      \
    QUILL_HUE_SHADES(X, deepOrange, 0xFBE9E7, 0xFFCCBC, 0xFFAB91, 0xFF8A65, 0xFF7043, 0xFF5722, 0xF4511E,     \
                     0xE64A19, 0xD84315, 0xBF360C)                                                            \
    QUILL_HUE_ACCENTS(X, deepOrange, 0xFF9E80, 0xFF6E40, 0xFF3D00, 0xDD2C00)                                  \
    QUILL_HUE_SHADES(X, brown, 0xEFEBE9, 0xD7CCC8, 0xBCAAA4, 0xA1887F, 0x8D6E63, 0x795548, 0x6D4C41,          \
                     0x5D4037, 0x4E342E, 0x3E2723)                                                            \
    QUILL_HUE_SHADES(X, grey, 0xFAFAFA, 0xF5F5F5, 0xEEEEEE, 0xE0E0E0, 0xBDBDBD, 0x9E9E9E, 0x757575, 0x616161, \
                     0x424242, 0x212121)                                                                      \
    QUILL_HUE_SHADES(X, blueGrey, 0xECEFF1, 0xCFD8DC, 0xB0BEC5, 0x90A4AE, 0x78909C, 0x607D8B, 0x546E7A,       \
                     0x455A64, 0x37474F, 0x263238)
