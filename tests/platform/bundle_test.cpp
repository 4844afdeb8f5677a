/*
 * Checks how a bundle's folder is found from its executable's path and how strings are read from
 * its Info.plist. Reading is tried first on a small plist written to a temporary folder, then on
 * the built bundle that an environment variable names.
 */
#include "platform/bundle.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using platform::bundlePathForExecutable;

TEST(Bundle, PathFromExecutable) {
    struct Row { const char* exe; const char* bundle; };
    // The bundle is what stands before /Contents/MacOS/ and the executable's name. A nested bundle
    // gives its own path, not the outer one, and Contents/MacOS/x gives an empty string because
    // nothing stands before Contents.
    const Row rows[] = {
        {"/opt/Quillarium.app/Contents/MacOS/Quillarium", "/opt/Quillarium.app"},
        {"/a/Quillarium.app/Contents/Applications/QuillariumClipboard.app/Contents/MacOS/QuillariumClipboard",
         "/a/Quillarium.app/Contents/Applications/QuillariumClipboard.app"},
        {"/usr/bin/quillarium", ""},
        {"Contents/MacOS/x", ""},
        {"/", ""},
        {"", ""},
    };
    for (const auto& row : rows) EXPECT_EQ(bundlePathForExecutable(row.exe), row.bundle) << row.exe;
}

TEST(Bundle, ReadsInfoPlistStrings) {
    testsupport::TempDir dir;
    std::string bundle = dir.file("X.app");
    std::filesystem::create_directories(bundle + "/Contents");
    // The nested CFBundleVersion comes first on purpose: a search that ignored nesting would
    // return 9.9.9 instead of 1.2.3.
    std::ofstream(bundle + "/Contents/Info.plist") << R"(<?xml version="1.0"?>
<plist version="1.0"><dict>
<key>Nested</key><dict><key>CFBundleVersion</key><string>9.9.9</string></dict>
<key>CFBundleIdentifier</key><string>com.example.X</string>
<key>Count</key><integer>3</integer>
<key>CFBundleVersion</key><string>1.2.3</string>
</dict></plist>)";
    EXPECT_EQ(platform::infoPlistString(bundle, "CFBundleIdentifier").value_or("?"), "com.example.X");
    EXPECT_EQ(platform::infoPlistString(bundle, "CFBundleVersion").value_or("?"), "1.2.3");
    // A key whose value is not a string counts as absent, just like a missing key or a missing
    // bundle.
    EXPECT_FALSE(platform::infoPlistString(bundle, "Count").has_value());
    EXPECT_FALSE(platform::infoPlistString(bundle, "Missing").has_value());
    EXPECT_FALSE(platform::infoPlistString(dir.file("None.app"), "CFBundleVersion").has_value());
}

TEST(Bundle, BuiltBundleCarriesVersions) {
    const char* bundle = std::getenv("QUILLARIUM_BUNDLE_DIR");
    // Has to stop the test here, since building a std::string from a null pointer below is
    // undefined.
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(platform::infoPlistString(bundle, "CFBundleIdentifier").value_or(""), "com.marlowfen.Quillarium");
    std::string helper = std::string(bundle) + "/Contents/Applications/QuillariumClipboard.app";
    EXPECT_EQ(platform::infoPlistString(helper, "CFBundleIdentifier").value_or(""),
              "com.marlowfen.QuillariumClipboard");
    EXPECT_FALSE(platform::infoPlistString(helper, "CFBundleVersion").value_or("").empty());
}
