#pragma once

namespace testsupport {

// Makes sure this test program cannot touch the files of the person who
// runs it. Run through tests/run-isolated.sh (its own HOME and XDG folders
// under one temporary root) it returns at once; started any other way (by
// hand, under a debugger, with --gtest_filter) it starts itself again
// through that script, with the options its test was registered with, or
// refuses with a message and exit status 2. Called first in main(), before
// Qt or any fixture reads the environment.
void ensureIsolated(int argc, char** argv);

}  // namespace testsupport
