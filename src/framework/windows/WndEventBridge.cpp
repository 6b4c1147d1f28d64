/*
 * Forwards the watched widget's events to the owning window object and, as the widget's child, is
 * destroyed with it and then tells the owner, unless detached first.
 */
#include "WndEventBridge.h"

#include "CWnd.h"

WndEventBridge::WndEventBridge(CWnd* pOwner, QObject* pWidget)
    : QObject(pWidget), m_pOwner(pOwner) {
    pWidget->installEventFilter(this);
}

WndEventBridge::~WndEventBridge() {
    if (m_pOwner != nullptr) {
        m_pOwner->OnWidgetDestroyed();
    }
}

bool WndEventBridge::eventFilter(QObject* watched, QEvent* event) {
    if (m_pOwner == nullptr || watched != parent()) {
        return false;
    }
    return m_pOwner->HandleWidgetEvent(event);
}
