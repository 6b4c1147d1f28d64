#pragma once

#include "WindowTypes.h"

#include <QEvent>

// A posted window message: queued on the target window's widget and, when the event loop
// delivers it, dispatched through the window's message map. Posted messages are delivered in
// the order they were posted; those still queued for a window that is destroyed are dropped
// with its widget.
class WindowMessageEvent : public QEvent {
public:
    WindowMessageEvent(UINT message, WPARAM wParam, LPARAM lParam);

    static QEvent::Type EventType();

    UINT message() const { return m_message; }
    WPARAM wParam() const { return m_wParam; }
    LPARAM lParam() const { return m_lParam; }

private:
    UINT m_message;
    WPARAM m_wParam;
    LPARAM m_lParam;
};
