/*
 * Checks how the platform layer turns XDG_DATA_HOME, XDG_CONFIG_HOME and HOME into folders; each
 * test points the variables it needs at a temporary folder, so the results can be compared
 * exactly.
 */
#include "platform/paths.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

TEST(Paths, ContainerIsCreatedUnderDataHome) {
    testsupport::TempDir dir;
    testsupport::ScopedEnv data("XDG_DATA_HOME", dir.file("deep/data"));
    std::string container = platform::applicationGroupContainer(platform::kApplicationGroup);
    EXPECT_EQ(container, dir.file("deep/data/KT3WQ8ZP5R.Quillarium"));
    EXPECT_TRUE(std::filesystem::is_directory(container));
}

TEST(Paths, RelativeXdgValuesAreIgnored) {
    testsupport::TempDir dir;
    testsupport::ScopedEnv home("HOME", dir.path());
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(platform::xdgConfigHome(), dir.path() + "/.config");
}

TEST(Paths, UncreatableContainerIsEmpty) {
    testsupport::TempDir dir;
    std::string file = dir.file("plain-file");
    FILE* f = fopen(file.c_str(), "w");
    fclose(f);
    // A regular file stands where the data home should be, so no folder can be made beneath it.
    testsupport::ScopedEnv data("XDG_DATA_HOME", file);
    EXPECT_EQ(platform::applicationGroupContainer("g"), "");
}
