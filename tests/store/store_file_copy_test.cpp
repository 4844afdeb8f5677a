#include "store/store_file_copy.h"
#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::int64_t kBytes = 64 << 20;

// Byte i of the source: a pattern whose every megabyte differs, so a copy
// cut short or shifted shows.
char patternAt(std::int64_t i) { return static_cast<char>((i >> 20) * 31 + i * 7); }

// A store removed from its path lives only in the descriptor of the run
// that has it open; killed while it copies it to write it again, that run
// would take every note the copy had not reached yet with it. The copy
// goes on to its last byte all the same, whether the run alone is killed
// or a logout ends its whole process group, and a start that finds it
// waits for it (its lock) before it reads it.
TEST(StoreFileCopy, ACopyOfARemovedFileOutlivesAKillOfTheRunMakingIt) {
    const struct {
        const char* name;
        int signal;
        bool wholeGroup;
    } endings[] = {{"SIGKILL to the run", SIGKILL, false}, {"SIGTERM to its process group", SIGTERM, true}};
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        const testsupport::TempDir dir;
        const std::string source = dir.file("Quillarium.sqlite");
        const std::string copy = dir.file(".Quillarium.sqlite.copying-1");
        {
            std::vector<char> bytes(kBytes);
            for (std::int64_t i = 0; i < kBytes; ++i) bytes[static_cast<std::size_t>(i)] = patternAt(i);
            std::ofstream(source, std::ios::binary).write(bytes.data(), kBytes);
        }
        const pid_t run = ::fork();
        ASSERT_GE(run, 0);
        if (run == 0) {
            // The run: the only holder of the file once it is removed, in a
            // process group of its own (as a session's programs are).
            ::setpgid(0, 0);
            const int held = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
            if (held < 0 || ::unlink(source.c_str()) != 0) ::_exit(2);
            StoreError error;
            ::_exit(store_detail::copyFileBytes("/proc/self/fd/" + std::to_string(held), copy, &error) ? 0 : 1);
        }
        // Ended as soon as the copy's first bytes are there.
        struct stat made {};
        while (::stat(copy.c_str(), &made) != 0 || made.st_size == 0) {
            int status = 0;
            ASSERT_EQ(::waitpid(run, &status, WNOHANG), 0) << "the run ended before it began the copy";
        }
        ::kill(ending.wholeGroup ? -run : run, ending.signal);
        ::waitpid(run, nullptr, 0);

        const int file = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(file, 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (::flock(file, LOCK_SH | LOCK_NB) != 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        struct stat copied {};
        ASSERT_EQ(::fstat(file, &copied), 0);
        EXPECT_EQ(copied.st_size, kBytes) << "the copy was cut where the run was ended";
        std::vector<char> read(1 << 20);
        std::int64_t wrong = 0;
        for (std::int64_t at = 0; at < copied.st_size; at += static_cast<std::int64_t>(read.size())) {
            const ssize_t got = ::pread(file, read.data(), read.size(), at);
            ASSERT_GT(got, 0);
            for (ssize_t i = 0; i < got; ++i) wrong += read[static_cast<std::size_t>(i)] != patternAt(at + i);
        }
        EXPECT_EQ(wrong, 0);
        ::close(file);
    }
}

}  // namespace
