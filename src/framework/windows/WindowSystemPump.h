#pragma once

// WindowSystemPump: lets the window system map, expose and place the program's windows while
// the program is busy (a file loads without letting messages through), so that a window shown
// or uncovered meanwhile is painted instead of staying an unpainted, black box. Nothing the
// program would react to gets through: user input, window closing and timers wait in their
// queues, posted window messages are held back and posted again, in their
// order, once the pump is done, and so are the paint requests of windows other than the one
// being painted. Only the window system's own notifications run, and only the window being
// pumped for paints: another window that the window system resizes or uncovers meanwhile keeps
// its size as the program knows it and what it showed, and is resized (once, to its last size)
// and repainted once the pump is done, so nothing the busy program holds is laid out or drawn
// half-way.
//
// What still runs, as Qt delivers it with the rest: queued calls, deferred deletions and,
// under the GLib event dispatcher Qt uses on Linux (it does not honour the flag that leaves
// sockets out), socket notifications: another process's open request is read and answered
// meanwhile. Opening a document while a pump runs is therefore put off by the application
// until the current load is over (CWinApp::OpenDocumentFile).

#include <QObject>
#include <QPointer>
#include <QSize>

#include <memory>
#include <utility>
#include <vector>

class QEvent;
class QWidget;

class WindowSystemPump : public QObject {
public:
    // Longest wait for a window just shown to be mapped by the window system.
    static constexpr int kMaxMapWaitMs = 500;
    // About one frame of the screen.
    static constexpr int kRefreshIntervalMs = 16;

    // Handles the window system's pending notifications once; when `window`, a shown
    // top-level widget, is not on screen yet, keeps on until it is, for kMaxMapWaitMs at
    // most. Does nothing when called from inside a pump.
    static void Run(QWidget* window);
    // Run, unless the window is on screen already and the last pump is more recent than
    // kRefreshIntervalMs: for something that changes often, such as a progress bar stepped
    // for each item of a load.
    static void RunIfDue(QWidget* window);
    // Whether a pump is running now (the caller is inside one of its events).
    static bool IsRunning();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct HeldEvent {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
        int priority;
    };

    explicit WindowSystemPump(QWidget* window);
    ~WindowSystemPump() override;
    void PumpOnce();
    bool WindowIsMapped() const;
    void PostHeldEvents();
    bool HoldsForLater(QObject* watched, QEvent* event);

    QPointer<QWidget> m_window;
    std::vector<HeldEvent> m_held;
    // Other windows resized meanwhile, with their size before the first resize held.
    std::vector<std::pair<QPointer<QWidget>, QSize>> m_resized;
    std::vector<QPointer<QWidget>> m_unpainted;
};
