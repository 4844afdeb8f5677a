#pragma once
#include <string>

class NoteStoreContainer;

namespace platform {
class Alerts;
class Clock;
class FilePanels;
class GeneralPasteboard;
class LoginItems;
class UserDefaults;
}  // namespace platform

// What the notes window uses of the world around it, handed in so that tests
// can answer with fakes.
struct NotesWindowServices {
    NoteStoreContainer& store;
    platform::UserDefaults& defaults;
    platform::GeneralPasteboard& pasteboard;
    platform::Clock& clock;
    platform::FilePanels& filePanels;
    platform::Alerts& alerts;
    platform::LoginItems& loginItems;
    bool syntaxHighlightingEnabled = true;
    // What became of the store's file before the window opened (a damaged
    // store kept aside), told in the window; empty: nothing.
    std::string storeNotice = {};
};
