/*
 * Wraps a message and its two parameters in a Qt event whose type is registered once, on first
 * use, and shared by all instances.
 */
#include "WindowMessageEvent.h"

WindowMessageEvent::WindowMessageEvent(UINT message, WPARAM wParam, LPARAM lParam)
    : QEvent(EventType()), m_message(message), m_wParam(wParam), m_lParam(lParam) {}

QEvent::Type WindowMessageEvent::EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}
