#pragma once
#include "store/note_store_container.h"

#include <memory>
#include <string>

namespace platform {
class Alerts;
}

// At start, before the window shows, work on the whole store (adding what
// an earlier run left) waits this long for another process.
inline constexpr int kStartBusyWaitMs = 5000;

// Opens the store at `path`, making its folder. While another process
// holds it, or its folder cannot be made or its disk or folder cannot be
// written for the files SQLite makes next to it, waits, running the event
// loop and saying why in a box after a moment; none when the user quits
// there or the program is asked to end. A store damaged so that its notes
// cannot be listed is offered through `alerts` to be kept aside for a new
// one (*notice then says what became of it); none when the user declines.
// Other failures, and damage when no `alerts` are given, end the program
// with the fatal message.
std::unique_ptr<NoteStoreContainer> openStoreWaiting(const std::string& path, platform::Alerts* alerts = nullptr,
                                                     std::string* notice = nullptr);
