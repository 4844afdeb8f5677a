/*
 * Keeps one registry for the whole process of the read orders of held texts. take() records an
 * order and returns a shared pointer whose deleter, letGo(), removes it when the last copy goes
 * and notifies the listeners. One mutex guards all of it.
 */
#include "platform/large_text_holds.h"

#include <QMetaObject>
#include <algorithm>
#include <map>
#include <mutex>
#include <set>

namespace platform::LargeTextHolds {
namespace {

struct Listener {
    QObject* context;
    std::function<void()> released;
};

struct Registry {
    std::mutex mutex;
    quint64 lastOrder = 0;
    // A multiset, since the same order may be taken more than once.
    std::multiset<quint64> held;
    int lastListener = 0;
    std::map<int, Listener> listeners;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

void letGo(const quint64* order) {
    Registry& holds = registry();
    // Told while the lock is held: a listener stopped meanwhile is told
    // nothing, and its context is still there to post to.
    std::lock_guard lock(holds.mutex);
    // Erased by iterator, which removes one entry; erasing by value would drop every hold of the
    // same order.
    holds.held.erase(holds.held.find(*order));
    delete order;
    // Queued, so the callback runs without this lock and may call back into the registry.
    for (const auto& [number, listener] : holds.listeners)
        QMetaObject::invokeMethod(listener.context, listener.released, Qt::QueuedConnection);
}

}  // namespace

quint64 nextOrder() {
    Registry& holds = registry();
    std::lock_guard lock(holds.mutex);
    return ++holds.lastOrder;
}

Hold take(quint64 order) {
    Registry& holds = registry();
    std::lock_guard lock(holds.mutex);
    holds.held.insert(order);
    return Hold(new quint64(order), letGo);
}

bool anyHeld() {
    Registry& holds = registry();
    std::lock_guard lock(holds.mutex);
    return !holds.held.empty();
}

bool heldBefore(quint64 order) {
    Registry& holds = registry();
    std::lock_guard lock(holds.mutex);
    // The set is sorted, so its first entry is the oldest read. With 3 and 5 held, order 4 gives
    // true and order 3 false.
    return !holds.held.empty() && *holds.held.begin() < order;
}

int listen(QObject* context, std::function<void()> released) {
    Registry& holds = registry();
    std::lock_guard lock(holds.mutex);
    holds.listeners.emplace(++holds.lastListener, Listener{context, std::move(released)});
    return holds.lastListener;
}

void stopListening(int listener) {
    Registry& holds = registry();
    std::lock_guard lock(holds.mutex);
    holds.listeners.erase(listener);
}

}  // namespace platform::LargeTextHolds
