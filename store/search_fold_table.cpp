/*
 * Works out, per code point, the bytes that folding writes, and keeps the answer in a table filled
 * on demand. A lookup that finds no finished slot goes to workOut, which has stepFor split the
 * code point into decomposed parts and case fold them. A finished slot is not written again, so
 * threads read it without a lock, and references to it stay valid because published blocks are not
 * freed.
 */
#include "store/search_fold_table.h"

#include <QChar>
#include <QString>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace {

FoldStep other() {
    FoldStep step;
    step.kind = FoldStep::Kind::Other;
    return step;
}

// É (U+00C9) splits into E and U+0301: E gives a Starter with the byte for "e" and `changes` set,
// and the accent, dropped and of class 230, adds nothing.
FoldStep stepFor(char32_t code) {
    if (QChar::isSurrogate(code)) return other();
    FoldStep step;
    step.kind = FoldStep::Kind::Nothing;
    bool simple = true;
    forEachFoldPart(code, [&](const FoldPart& part) {
        // A dropped mark of a non-zero class neither ends a sequence nor
        // writes anything.
        if (!simple || (part.dropped && part.combiningClass != 0)) return;
        if (part.combiningClass != 0) {
            simple = false;  // a kept mark waits for canonical order
            return;
        }
        // Set before the test for dropped parts: one of class 0 still ends a mark sequence, though
        // it writes no bytes.
        step.kind = FoldStep::Kind::Starter;
        if (part.dropped) return;
        // Asks Qt's simple folding, not the full one that makes the bytes: ß writes "ss" but
        // leaves `changes` false, in step with QString::toCaseFolded.
        step.changes |= QChar::toCaseFolded(part.code) != part.code;
        char folded[kMostFoldedBytes];
        const int size = caseFoldedUtf8(part.code, folded);
        if (step.size + size > static_cast<int>(step.bytes.size())) {
            simple = false;
            return;
        }
        std::copy(folded, folded + size, step.bytes.begin() + step.size);
        step.size += static_cast<std::uint8_t>(size);
    });
    return simple ? step : other();
}

}  // namespace

std::atomic<FoldTable::Block*> FoldTable::blocks_[kCodePoints / kBlockSize];

FoldTable::Block& FoldTable::blockOf(char32_t code) {
    std::atomic<Block*>& entry = blocks_[code / kBlockSize];
    Block* block = entry.load(std::memory_order_acquire);
    if (block) return *block;
    auto made = std::make_unique<Block>();
    // On failure the exchange loads the winner's pointer into `block`, and `made` frees the spare
    // one.
    if (entry.compare_exchange_strong(block, made.get(), std::memory_order_acq_rel))
        return *made.release();
    return *block;  // another thread made it first
}

const FoldStep& FoldTable::workOut(char32_t code) {
    static const FoldStep outOfRange = other();
    if (code >= kCodePoints) return outOfRange;
    Slot& slot = blockOf(code)[code % kBlockSize];
    if (slot.state.load(std::memory_order_acquire) != kReady) {
        const FoldStep step = stepFor(code);
        // Only the thread that claims the slot writes it; one that loses
        // the race waits the moment it takes to copy the step in.
        std::uint8_t empty = kEmpty;
        if (slot.state.compare_exchange_strong(empty, kWriting, std::memory_order_acquire)) {
            slot.step = step;
            // Pairs with the acquire loads here and in stepOf: a thread that sees kReady also sees
            // the whole step.
            slot.state.store(kReady, std::memory_order_release);
        }
        while (slot.state.load(std::memory_order_acquire) != kReady) std::this_thread::yield();
    }
    return slot.step;
}

// Recursive because a part may decompose again: ệ (U+1EC7) gives U+1EB9 and U+0302, and U+1EB9
// gives e and U+0323, so `take` receives e, U+0323, U+0302. Compatibility decompositions are not
// followed; ﬁ arrives whole.
void forEachFoldPart(char32_t code, const std::function<void(const FoldPart&)>& take) {
    if (QChar::decompositionTag(code) != QChar::Canonical) {
        take({code, static_cast<std::uint8_t>(QChar::combiningClass(code)),
              QChar::category(code) == QChar::Mark_NonSpacing});
        return;
    }
    const QString parts = QChar::decomposition(code);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        char32_t part = parts[i].unicode();
        if (parts[i].isHighSurrogate() && i + 1 < parts.size()) {
            part = QChar::surrogateToUcs4(parts[i], parts[i + 1]);
            ++i;
        }
        forEachFoldPart(part, take);
    }
}

int caseFoldedUtf8(char32_t code, char* out) {
    // Full case folding: a few characters fold to more than one (ß to
    // "ss", ﬁ to "fi"), which Qt's folding leaves as they are.
    UChar source[2];
    int32_t length = 0;
    U16_APPEND_UNSAFE(source, length, code);
    UChar folded[kMostFoldedBytes];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t size = u_strFoldCase(folded, kMostFoldedBytes, source, length, U_FOLD_CASE_DEFAULT, &status);
    // Falls back to the one-to-one folding, which needs at most 4 bytes.
    if (U_FAILURE(status)) return writeUtf8(QChar::toCaseFolded(code), out);
    int bytes = 0;
    for (int32_t i = 0; i < size;) {
        UChar32 part;
        U16_NEXT(folded, i, size, part);
        bytes += writeUtf8(static_cast<char32_t>(part), out + bytes);
    }
    return bytes;
}

const QByteArray& loneSurrogateUtf8(bool afterChange) {
    static const QByteArray unchanged = QString(QChar(0xDC00)).toUtf8();
    static const QByteArray replaced = QString(QChar(QChar::ReplacementCharacter)).toUtf8();
    return afterChange ? replaced : unchanged;
}
