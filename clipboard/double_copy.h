#pragma once
#include "clipboard/pasteboard_watcher.h"
#include "platform/clock.h"
#include "platform/heap.h"

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace clipboard {

// The double-copy rule: the same text copied a second time at most one
// second after the first is reported once. Copies are timed by the X
// server's time of their change where the pasteboard knows it, so a helper
// held up by load pairs the same copies as a quick one; otherwise by when
// they are seen. Two changes of which only the second was read (the helper
// was held up, or the first one's owner never answered, or refused it
// having copied again) are never a pair:
// the first one's text is gone, and one window may have copied two
// different texts. Closer than 0.05 s they are one copy (a
// program that takes the clipboard twice for one copy). A copy takes part in
// one pair at most, and the same text answered late (once a newer change was
// known) for the changes that follow a pair, each within a second of the one
// before, makes no second note: an owner answering with what it holds by
// then.
namespace Pasteboard {

// What a large text is known by while it waits for its pair: the length of
// its composed form and two hashes of it, seeded by this process.
struct TextPrint {
    qsizetype length = 0;
    std::array<std::size_t, 2> hashes{};
    friend bool operator==(const TextPrint&, const TextPrint&) = default;
};

// The last copy seen.
struct Item {
    double timestamp = 0;  // seconds: the change's time, or when it was seen
    QString value;         // empty for a large text: its print stands for it
    bool noted = false;    // the second copy of a pair
    std::optional<TextPrint> print;
};

// The rule's memory: empty at start; after a detection, the pair's second
// copy.
using Box = std::optional<Item>;
using Callback = std::function<void(const QString& text, const CopyTimes& times)>;

void detectDoubleCopy(const QString& text, const CopyTimes& times, Box& box, const Callback& callback,
                      const platform::Clock& clock);

// Two changes closer than this are one copy.
inline constexpr double kOneCopySpan = 0.05;
// A copy larger than this (characters) waits for its pair as its print, not
// as its text, so that the next large copy is never held beside it.
inline constexpr qsizetype kLargeCopy = 64 * 1024;
inline constexpr double kLetGoAfter = 1.5;  // seconds

// A running watch: the watcher and the box it fills. Destroying it stops
// watching.
struct DoubleCopyWatch {
    std::shared_ptr<Box> box;
    std::unique_ptr<PasteboardWatcher> watcher;
    std::unique_ptr<platform::TimerHandle> letGo;
    // Hands the heap's freed memory back, kLetGoAfter after a large copy.
    std::function<void()> releaseMemory = platform::releaseFreedMemory;
    // The next text read for a change after `count`, made later than the
    // X server's time `serverTimeMs` (the shortcut's press), is the
    // shortcut's copy: it goes to `taken` alone, and neither completes nor
    // starts a pair. A change made before the press never is, however late
    // the helper hears of it. Read like any other copy, so an owner that
    // answers late is waited for as long as any read, with no request of
    // its own, and taken as soon as it is read, ahead of older reads (it
    // pairs with none of them). Returns the claim's number, for dropping it
    // alone.
    std::uint64_t claimCopyAfter(long count, unsigned long serverTimeMs, Callback taken) {
        claimedAfter = count;
        claimedAfterTime = serverTimeMs;
        claim = std::move(taken);
        return ++claims;
    }
    void dropClaim(std::uint64_t number) {
        if (number == claims) claim = nullptr;
    }
    Callback claim;
    long claimedAfter = 0;
    unsigned long claimedAfterTime = 0;
    std::uint64_t claims = 0;
};

// Polls every 0.1 s from the change count current now, so whatever the
// pasteboard holds at start is never reported.
std::unique_ptr<DoubleCopyWatch> watchDoubleCopy(platform::GeneralPasteboard& pasteboard,
                                                 platform::TimerService& timers, const platform::Clock& clock,
                                                 Callback callback);

}  // namespace Pasteboard
}  // namespace clipboard
