/*
 * Compares the folders named by the environment with one root and, when they do not all lie under
 * it, replaces the process with a runner script that is given this program and its arguments. The
 * check returns its reason as text, and an empty reason is the only way back to the caller. A
 * variable set just before the exec marks the second start, so isolation that fails again ends in
 * exit status 2 instead of endless restarts.
 */
#include "tests/support/isolation.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// Written per test program by quill_test(): the script and its options.
extern const char* const kIsolationRunner;
extern const char* const kIsolationOptions;

namespace {

// A null, empty or nonexistent path gives an empty string. Links are followed, so two spellings of
// one folder compare equal.
std::string resolved(const char* path) {
    char buffer[PATH_MAX];
    return path && *path && ::realpath(path, buffer) ? std::string(buffer) : std::string();
}

// The added slash keeps siblings out: /tmp/ab does not start with /tmp/a/, so it is not inside
// /tmp/a.
bool inside(const std::string& path, const std::string& root) {
    return path == root || path.rfind(root + "/", 0) == 0;
}

// Empty when the environment is the script's; otherwise why not.
std::string whyNotIsolated() {
    const std::string root = resolved(std::getenv("QUILL_TEST_ROOT"));
    if (root.empty()) return "QUILL_TEST_ROOT names no folder";
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                             "TMPDIR"}) {
        if (!inside(resolved(std::getenv(name)), root)) return std::string(name) + " is not a folder under " + root;
    }
    // A root that holds the account's own home folder isolates nothing.
    const passwd* account = ::getpwuid(::getuid());
    const std::string home = account ? resolved(account->pw_dir) : std::string();
    if (!home.empty() && inside(home, root)) return root + " holds the home folder " + home;
    return {};
}

}  // namespace

void ensureIsolated(int argc, char** argv) {
    const std::string why = whyNotIsolated();
    if (why.empty()) return;
    const char* program = argc > 0 ? argv[0] : "test";
    // argv[0] may be relative or a bare name; this is the full path of the running binary.
    const std::string self = resolved("/proc/self/exe");
    const bool tried = std::getenv("QUILL_TEST_ISOLATING") != nullptr;
    if (tried || self.empty() || ::access(kIsolationRunner, X_OK) != 0) {
        std::fprintf(stderr,
                     "%s: refusing to run: not isolated (%s), and %s cannot give it its own HOME and XDG "
                     "folders. Run it as: tests/run-isolated.sh %s -- %s\n",
                     program, why.c_str(), kIsolationRunner, kIsolationOptions, program);
        std::exit(2);
    }
    std::fprintf(stderr, "%s: not isolated (%s); starting again through %s\n", program, why.c_str(),
                 kIsolationRunner);
    std::fflush(stderr);
    ::setenv("QUILL_TEST_ISOLATING", "1", 1);
    std::vector<std::string> words{kIsolationRunner};
    // Split at white space with no regard for quotes, so a single option cannot contain a space.
    std::istringstream options(kIsolationOptions);
    for (std::string option; options >> option;) words.push_back(option);
    words.push_back("--");
    words.push_back(self);
    for (int i = 1; i < argc; ++i) words.push_back(argv[i]);
    std::vector<char*> arguments;
    // Pointers are taken only once words is complete, since a later push_back could move the
    // strings and leave them dangling.
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    ::execv(kIsolationRunner, arguments.data());
    std::fprintf(stderr, "%s: refusing to run: not isolated (%s), and %s could not be started\n", program,
                 why.c_str(), kIsolationRunner);
    std::exit(2);
}

}  // namespace testsupport
