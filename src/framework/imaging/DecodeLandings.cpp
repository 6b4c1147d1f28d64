#include "DecodeLandings.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace Gdiplus {

namespace {
void DeliverPending();

// Wakes the user-interface thread. The landed images travel in Listeners::pending under our own
// lock, and the wake-up is a call by name that Qt queues with objects of its own: the hand-over
// then rests on a lock of ours, which the thread checkers see, whatever Qt's event queue does
// inside.
class Waker : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void Wake() { DeliverPending(); }
};

struct Listeners {
    // Made on the user-interface thread by the first listener: announcements are delivered
    // through its event loop.
    Waker context;
    std::map<int, DecodeLandings::Listener> byToken;
    int nextToken = 1;
    std::mutex pendingMutex;
    std::vector<std::uint64_t> pending; // announced, not yet delivered
};

std::atomic<Listeners*> g_listeners{nullptr};

Listeners& ListenersOnUiThread() {
    // Never destroyed: decoding workers may still announce while the program exits.
    static Listeners* const listeners = new Listeners;
    g_listeners.store(listeners);
    return *listeners;
}

void Deliver(Listeners* listeners, std::uint64_t imageId) {
    // A listener may stop listening (its window goes) while others are told.
    std::vector<int> tokens;
    tokens.reserve(listeners->byToken.size());
    for (const auto& entry : listeners->byToken) {
        tokens.push_back(entry.first);
    }
    for (const int token : tokens) {
        const auto found = listeners->byToken.find(token);
        if (found != listeners->byToken.end()) {
            const DecodeLandings::Listener listener = found->second;
            listener(imageId);
        }
    }
}

void DeliverPending() {
    Listeners* listeners = g_listeners.load();
    if (listeners == nullptr) {
        return;
    }
    std::vector<std::uint64_t> landed;
    {
        const std::lock_guard lock(listeners->pendingMutex);
        landed.swap(listeners->pending);
    }
    for (const std::uint64_t imageId : landed) {
        Deliver(listeners, imageId);
    }
}
} // namespace

int DecodeLandings::Listen(Listener listener) {
    Listeners& listeners = ListenersOnUiThread();
    const int token = listeners.nextToken++;
    listeners.byToken.emplace(token, std::move(listener));
    return token;
}

void DecodeLandings::StopListening(int token) {
    if (Listeners* listeners = g_listeners.load()) {
        listeners->byToken.erase(token);
    }
}

void DecodeLandings::Announce(std::uint64_t imageId) {
    Listeners* listeners = g_listeners.load();
    if (listeners == nullptr || QCoreApplication::instance() == nullptr) {
        return;
    }
    bool wake = false;
    {
        const std::lock_guard lock(listeners->pendingMutex);
        // One wake-up serves every announcement made before it is handled.
        wake = listeners->pending.empty();
        listeners->pending.push_back(imageId);
    }
    if (wake) {
        QMetaObject::invokeMethod(&listeners->context, "Wake", Qt::QueuedConnection);
    }
}

} // namespace Gdiplus

#include "DecodeLandings.moc"
