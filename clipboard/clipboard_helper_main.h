#pragma once

namespace clipboard {

// The helper's entry: checks for an X server, sets up and runs the event
// loop until the session ends. Non-zero when there is no X server.
int clipboardHelperMain(int argc, char** argv);

}  // namespace clipboard
