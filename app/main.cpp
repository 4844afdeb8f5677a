#include "app/window/notes_app.h"

int main(int argc, char** argv) { return runNotesApplication(argc, argv); }
