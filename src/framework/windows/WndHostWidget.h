#pragma once

#include <QWidget>

// The widget of a plain window: it draws nothing by itself (the window's message map paints
// it) and keeps every mouse event, so that, as with native windows, a click on a child window
// never reaches its parent.
class WndHostWidget : public QWidget {
public:
    explicit WndHostWidget(QWidget* pParent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
