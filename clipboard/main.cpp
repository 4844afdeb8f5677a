/*
 * Hands the process to clipboardHelperMain, whose result becomes the exit status.
 */
#include "clipboard/clipboard_helper_main.h"

int main(int argc, char** argv) { return clipboard::clipboardHelperMain(argc, argv); }
