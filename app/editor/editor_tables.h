#pragma once
#include <cstdint>
#include <map>

// The editor's fixed key bindings and token colours, built once per process.

// Key definition (key code | modifiers << 16) -> Scintilla command.
const std::map<int32_t, int32_t>& noteViewKeyBindings();

// Style number -> colour as Scintilla's 0xBBGGRR.
const std::map<int32_t, int32_t>& noteViewStyleColors();
