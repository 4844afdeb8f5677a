#include "store/log_backfill.h"

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace store_detail {
namespace {

// SQLite's write-ahead log index: two copies of a 48-byte header, then the
// checkpoint's count of frames copied into the file; native byte order.
constexpr std::size_t kIndexHeader = 48;
constexpr std::size_t kBackfillAt = 2 * kIndexHeader;
constexpr std::size_t kIsInitAt = 12, kLastFrameAt = 16, kIndexSaltAt = 32;
constexpr std::uint32_t kIndexVersion = 3007000;
// The log's own 32-byte header: magic number first, salts at 16 (big endian,
// copied into the index as they are).
constexpr std::size_t kLogHeader = 32, kLogSaltAt = 16;

bool readAt(const std::string& path, unsigned char* into, std::size_t size) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    const bool whole = ::pread(file, into, size, 0) == static_cast<ssize_t>(size);
    ::close(file);
    return whole;
}

std::uint32_t nativeAt(const unsigned char* bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes + at, sizeof value);
    return value;
}

}  // namespace

std::optional<bool> logHoldsSavesBeyondItsFile(const std::string& log, const std::string& index) {
    unsigned char header[kLogHeader] = {}, counts[kBackfillAt + 4] = {};
    if (!readAt(log, header, sizeof header) || !readAt(index, counts, sizeof counts)) return std::nullopt;
    const std::uint32_t magic = std::uint32_t(header[0]) << 24 | header[1] << 16 | header[2] << 8 | header[3];
    if ((magic & ~1u) != 0x377f0682u) return std::nullopt;
    if (std::memcmp(counts, counts + kIndexHeader, kIndexHeader) != 0 || counts[kIsInitAt] != 1 ||
        nativeAt(counts, 0) != kIndexVersion || std::memcmp(counts + kIndexSaltAt, header + kLogSaltAt, 8) != 0)
        return std::nullopt;
    return nativeAt(counts, kBackfillAt) < nativeAt(counts, kLastFrameAt);
}

}  // namespace store_detail
