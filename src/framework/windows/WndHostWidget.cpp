/*
 * An empty paint handler and mouse handlers that accept every press, release and double-click, so
 * none propagates to the parent widget.
 */
#include "WndHostWidget.h"

#include <QMouseEvent>

WndHostWidget::WndHostWidget(QWidget* pParent) : QWidget(pParent) {}

void WndHostWidget::paintEvent(QPaintEvent*) {}

void WndHostWidget::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void WndHostWidget::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void WndHostWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}
