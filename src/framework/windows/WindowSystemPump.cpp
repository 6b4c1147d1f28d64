/*
 * Runs restricted event-loop passes while the program is busy. Run creates a pump object that
 * installs itself as an application-wide event filter, processes only window-system events, and on
 * destruction posts back everything it held. The filter passes events of the pumped window, holds
 * other windows' resizes, paints and update requests, and copies posted window messages for later.
 * Two globals tie calls together: g_bRunning blocks nested pumps and g_lastRun times RunIfDue.
 */
#include "WindowSystemPump.h"

#include "WindowMessageEvent.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QResizeEvent>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {
// Only the window system's notifications: input (closing a window included), sockets and
// timers stay queued.
constexpr QEventLoop::ProcessEventsFlags kWindowSystemOnly = QEventLoop::ExcludeUserInputEvents |
                                                             QEventLoop::ExcludeSocketNotifiers |
                                                             QEventLoop::X11ExcludeTimers;

// Set by the constructor and cleared by the destructor, so it is true exactly while a pump object
// exists.
bool g_bRunning = false;
// Invalid until the first Run, which makes the first RunIfDue pump at once.
QElapsedTimer g_lastRun;

// Tests the top-level window: no native window yet counts as not on screen.
bool IsOnScreen(const QWidget* window) {
    return window->window()->windowHandle() != nullptr &&
           window->window()->windowHandle()->isExposed();
}
} // namespace

void WindowSystemPump::Run(QWidget* window) {
    if (g_bRunning || QCoreApplication::instance() == nullptr) {
        return;
    }
    g_lastRun.start();
    WindowSystemPump pump(window);
    pump.PumpOnce();
    // A hidden or null window gets one pass; a window shown just before Run is pumped about every
    // millisecond until exposed or 500 ms have passed.
    if (window != nullptr && window->isVisible()) {
        QElapsedTimer waited;
        waited.start();
        while (!pump.WindowIsMapped() && waited.elapsed() < kMaxMapWaitMs) {
            QThread::msleep(1);
            pump.PumpOnce();
        }
    }
}

void WindowSystemPump::RunIfDue(QWidget* window) {
    // Pumps when any test fails or 16 ms or more have passed; only a window on screen and pumped
    // less than 16 ms ago is skipped.
    if (window == nullptr || !IsOnScreen(window) || !g_lastRun.isValid() ||
        g_lastRun.elapsed() >= kRefreshIntervalMs) {
        Run(window);
    }
}

bool WindowSystemPump::IsRunning() {
    return g_bRunning;
}

WindowSystemPump::WindowSystemPump(QWidget* window)
    : m_window(window != nullptr ? window->window() : nullptr) {
    g_bRunning = true;
    QCoreApplication::instance()->installEventFilter(this);
}

WindowSystemPump::~WindowSystemPump() {
    QCoreApplication::instance()->removeEventFilter(this);
    g_bRunning = false;
    // Posted after the filter is removed and the flag cleared, so this pump does not catch the
    // reposted events again.
    PostHeldEvents();
}

void WindowSystemPump::PumpOnce() {
    QCoreApplication::processEvents(kWindowSystemOnly);
}

bool WindowSystemPump::WindowIsMapped() const {
    // A null or hidden window has nothing to wait for, so it counts as mapped.
    return m_window == nullptr || !m_window->isVisible() || IsOnScreen(m_window);
}

bool WindowSystemPump::HoldsForLater(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Non-widget objects and the pumped window's own widgets pass straight through.
    if (m_window == nullptr || widget == nullptr || widget->window() == m_window) {
        return false;
    }
    // Only the first resize of each window is recorded, keeping its original old size: 800x600 to
    // 900x700 to 1000x800 reposts one event from 800x600 to the current size.
    if (event->type() == QEvent::Resize && widget->isWindow()) {
        const auto known =
            std::find_if(m_resized.begin(), m_resized.end(),
                         [widget](const auto& held) { return held.first == widget; });
        if (known == m_resized.end()) {
            m_resized.emplace_back(widget, static_cast<QResizeEvent*>(event)->oldSize());
        }
        return true;
    }
    // Paints of any widget collapse to one entry for its top-level window, repainted whole later.
    if (event->type() == QEvent::Paint) {
        QWidget* window = widget->window();
        if (std::find(m_unpainted.begin(), m_unpainted.end(), window) == m_unpainted.end()) {
            m_unpainted.emplace_back(window);
        }
        return true;
    }
    return false;
}

bool WindowSystemPump::eventFilter(QObject* watched, QEvent* event) {
    if (HoldsForLater(watched, event)) {
        return true;
    }
    if (event->type() == WindowMessageEvent::EventType()) {
        const auto* message = static_cast<WindowMessageEvent*>(event);
        // The original is swallowed and deleted by Qt after filtering, so a copy is what gets
        // reposted.
        m_held.push_back({watched,
                          std::make_unique<WindowMessageEvent>(
                              message->message(), message->wParam(), message->lParam()),
                          Qt::NormalEventPriority});
        return true;
    }
    if (event->type() == QEvent::UpdateRequest) {
        // Other windows keep what they show until the program is free again, unless the
        // window system asks for their pixels (an exposure paints them at once).
        const auto* widget = qobject_cast<QWidget*>(watched);
        // Update requests of the pumped window pass, so it still repaints; other windows' requests
        // are reposted at low priority.
        if (widget != nullptr && widget->window() != m_window) {
            m_held.push_back(
                {watched, std::make_unique<QEvent>(QEvent::UpdateRequest), Qt::LowEventPriority});
            return true;
        }
    }
    return false;
}

void WindowSystemPump::PostHeldEvents() {
    // A later pump holds them again: they reach their windows once the program is free.
    for (const auto& [window, oldSize] : m_resized) {
        // Windows destroyed meanwhile read as null through QPointer and are skipped.
        if (window != nullptr) {
            QCoreApplication::postEvent(window, new QResizeEvent(window->size(), oldSize));
        }
    }
    m_resized.clear();
    for (const QPointer<QWidget>& window : m_unpainted) {
        if (window != nullptr) {
            window->update();
        }
    }
    m_unpainted.clear();
    // Reposted in the order they were held, so window messages keep their posting order.
    for (HeldEvent& held : m_held) {
        if (held.receiver != nullptr) {
            QCoreApplication::postEvent(held.receiver, held.event.release(), held.priority);
        }
    }
    m_held.clear();
}
