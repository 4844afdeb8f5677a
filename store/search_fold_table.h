#pragma once
#include <QByteArray>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

// One code point of a full canonical decomposition, with what the search
// fold needs of it.
struct FoldPart {
    char32_t code = 0;
    std::uint8_t combiningClass = 0;
    bool dropped = false;  // a non-spacing mark
};

// What the search fold does with one code point.
struct FoldStep {
    enum class Kind : std::uint8_t {
        Unknown,  // not worked out yet
        Starter,  // ends the open mark sequence, then writes `bytes`
        Nothing,  // only non-spacing marks of a non-zero class: dropped where they stand
        Other,    // kept marks, a surrogate or a long result: fold it part by part
    };
    Kind kind = Kind::Unknown;
    bool changes = false;         // case folding changed a kept part
    std::uint8_t size = 0;        // bytes of `bytes` a starter writes
    std::array<char, 12> bytes{};  // UTF-8 of its kept parts, case folded
};

// The step of every code point, worked out with Qt's tables the first time
// the code point is met and then kept for the life of the process, so that
// a fold asks Qt (and allocates) once per distinct character rather than
// once per character. Safe to use from any thread.
class FoldTable {
public:
    static const FoldStep& stepOf(char32_t code) {
        if (code < kCodePoints) {
            if (const Block* block = blocks_[code / kBlockSize].load(std::memory_order_acquire)) {
                const Slot& slot = (*block)[code % kBlockSize];
                if (slot.state.load(std::memory_order_acquire) == kReady) return slot.step;
            }
        }
        return workOut(code);
    }

private:
    enum SlotState : std::uint8_t { kEmpty, kWriting, kReady };
    struct Slot {
        std::atomic<std::uint8_t> state{kEmpty};
        FoldStep step;
    };
    static constexpr char32_t kCodePoints = 0x110000;
    static constexpr char32_t kBlockSize = 256;
    using Block = std::array<Slot, kBlockSize>;

    static const FoldStep& workOut(char32_t code);
    static Block& blockOf(char32_t code);

    // A block is made when a text first reaches it and lives as long as
    // the process: 4 KB each, 17 MB should texts ever touch them all.
    static std::atomic<Block*> blocks_[kCodePoints / kBlockSize];
};

// The full canonical decomposition of `code`, in order (itself when it has
// none).
void forEachFoldPart(char32_t code, const std::function<void(const FoldPart&)>& take);

// Writes `code` as UTF-8 (at most 4 bytes) to `out`; returns how many bytes.
constexpr int writeUtf8(char32_t code, char* out) {
    const auto put = [out](int at, char32_t bits) { out[at] = static_cast<char>(bits); };
    if (code < 0x80) {
        put(0, code);
        return 1;
    }
    if (code < 0x800) {
        put(0, 0xC0 | code >> 6);
        put(1, 0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        put(0, 0xE0 | code >> 12);
        put(1, 0x80 | (code >> 6 & 0x3F));
        put(2, 0x80 | (code & 0x3F));
        return 3;
    }
    put(0, 0xF0 | code >> 18);
    put(1, 0x80 | (code >> 12 & 0x3F));
    put(2, 0x80 | (code >> 6 & 0x3F));
    put(3, 0x80 | (code & 0x3F));
    return 4;
}

// The longest full case folding of one code point: three code points of
// three bytes each.
inline constexpr int kMostFoldedBytes = 12;

// Writes `code` fully case folded as UTF-8 (at most kMostFoldedBytes) to
// `out`; returns how many bytes.
int caseFoldedUtf8(char32_t code, char* out);

// A lone surrogate unit as it comes out of QString::toCaseFolded and then
// toUtf8: once case folding has changed a character before it, it has been
// made U+FFFD; before that it is still a surrogate, which the encoder
// writes as "?".
const QByteArray& loneSurrogateUtf8(bool afterChange);
