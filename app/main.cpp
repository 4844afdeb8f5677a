#include "app/shell/quillarium_app.h"
#include "platform/quit_signals.h"

int main(int argc, char** argv) {
    // Logout, shutdown and kill are a quit from the first moment on.
    platform::QuitSignals::endAtOnceMeanwhile();
    return runQuillarium(argc, argv);
}
