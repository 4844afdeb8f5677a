/*
 * Passes the arguments to loginLauncherMain and returns its status.
 */
#include "launcher/start_clipboard_helper.h"

int main(int argc, char** argv) { return launcher::loginLauncherMain(argc, argv); }
