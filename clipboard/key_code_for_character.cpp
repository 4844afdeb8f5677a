/*
 * Finds the key for a character by trying the virtual key codes in ascending order against the
 * layout, so when two keys type the same character the lower code wins.
 */
#include "clipboard/key_code_for_character.h"

#include "platform/keymap.h"

#include <QTextBoundaryFinder>

namespace clipboard {
namespace {

QString firstGrapheme(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = finder.toNextBoundary();
    return end <= 0 ? text : text.left(end);
}

}  // namespace

std::optional<int> keyCodeForCharacter(const QString& character, const platform::KeyboardLayout& layout) {
    for (int keyCode = 0; keyCode <= 127; ++keyCode) {
        auto keycode = platform::xKeycodeForVirtualKeyCode(keyCode);
        if (!keycode) continue;
        QString typed = layout.characterForKeycode(*keycode);
        if (typed.isEmpty()) continue;
        // Compared exactly, with no case folding or normalization: "C" does not match a key that
        // types "c".
        if (firstGrapheme(typed) == character) return keyCode;
    }
    return std::nullopt;
}

}  // namespace clipboard
