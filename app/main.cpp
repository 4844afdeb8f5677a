#include "app/shell/quillarium_app.h"

int main(int argc, char** argv) { return runQuillarium(argc, argv); }
