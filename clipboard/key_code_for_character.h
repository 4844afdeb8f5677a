#pragma once
#include "platform/keyboard_layout.h"

#include <QString>
#include <optional>

namespace clipboard {

// The virtual key code (0 to 127) of the first key that types `character`
// without modifiers in the current keyboard layout; absent when none does.
std::optional<int> keyCodeForCharacter(const QString& character, const platform::KeyboardLayout& layout);

}  // namespace clipboard
