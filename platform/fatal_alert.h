#pragma once

namespace platform {

// Makes fatalError show its message in a modal alert before the program
// ends, when this process's QApplication is on a display and the failure
// happens on the application's thread; otherwise standard error alone says
// it. Call once the QApplication exists.
void installFatalErrorAlert();

}  // namespace platform
