#pragma once
#include <QObject>
#include <QtGlobal>
#include <functional>
#include <memory>

namespace platform {

// The large texts this process holds in memory: being read, waiting to be
// checked, or on their way into the store. A clipboard transfer that begins
// while one is held keeps its bytes on disk until it is let go, so that the
// process holds one large text at a time. Any thread may take or let go of
// a hold.
namespace LargeTextHolds {

// A text counts as held while any copy of its hold is kept: the hold goes
// wherever the text is handed, and is let go with it.
using Hold = std::shared_ptr<const void>;

// Reads are ordered by when they began: each later one gets a larger order.
quint64 nextOrder();
Hold take(quint64 order);
bool anyHeld();
// Whether a text whose read began before `order` is held.
bool heldBefore(quint64 order);

// Runs `released` on `context`'s thread, later, each time a hold is let
// go, until stopListening() with the returned number. `context` must
// outlive the listening.
int listen(QObject* context, std::function<void()> released);
void stopListening(int listener);

}  // namespace LargeTextHolds
}  // namespace platform
