#include "DecodeLandings.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <map>
#include <vector>

namespace Gdiplus {

namespace {
struct Listeners {
    // Made on the user-interface thread by the first listener: announcements are delivered
    // through its event loop.
    QObject context;
    std::map<int, DecodeLandings::Listener> byToken;
    int nextToken = 1;
};

std::atomic<Listeners*> g_listeners{nullptr};

Listeners& ListenersOnUiThread() {
    // Never destroyed: decoding workers may still announce while the program exits.
    static Listeners* const listeners = new Listeners;
    g_listeners.store(listeners);
    return *listeners;
}

void Deliver(std::uint64_t imageId) {
    Listeners* listeners = g_listeners.load();
    if (listeners == nullptr) {
        return;
    }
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
    QMetaObject::invokeMethod(
        &listeners->context, [imageId] { Deliver(imageId); }, Qt::QueuedConnection);
}

} // namespace Gdiplus
