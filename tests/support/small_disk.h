#pragma once
#include <string>

namespace testsupport {

// A tmpfs of `bytes` mounted at a fresh folder, in a mount namespace of this
// process's own, so it vanishes with the test even when the test dies. Needs
// the right to mount (root, as in CI); `available()` is false elsewhere and
// the test skips. Fill it with `fill()` to reproduce a full disk.
class SmallDisk {
public:
    explicit SmallDisk(long bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool available() const { return mounted_; }
    const std::string& path() const { return path_; }
    const std::string& why() const { return why_; }

    // Takes every free byte but `leave` with a filler file; `release()`
    // gives it back.
    void fill(long leave = 0);
    void release();
    // Remounts the disk read-only (or writable again): root ignores file
    // modes, so this is how a test as root meets a read-only store.
    bool setReadOnly(bool readOnly);

private:
    std::string path_;
    std::string why_;
    long bytes_ = 0;
    bool mounted_ = false;
};

}  // namespace testsupport
