#pragma once

#include <QObject>

class CWnd;

// Ties a window object to its widget: a child of the widget that filters the widget's events
// into the window's OnWidgetEvent, and tells the window when Qt destroys the widget, so the
// window's handle never dangles.
class WndEventBridge : public QObject {
    Q_OBJECT

public:
    WndEventBridge(CWnd* pOwner, QObject* pWidget);
    ~WndEventBridge() override;

    CWnd* Owner() const { return m_pOwner; }
    // The window object is going away first: stop forwarding.
    void Detach() { m_pOwner = nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CWnd* m_pOwner;
};
