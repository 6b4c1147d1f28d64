/*
 * Begins a window's paint when constructed and ends it when destroyed.
 */
#include "CPaintDC.h"

#include "CWnd.h"

CPaintDC::CPaintDC(CWnd* pWnd) : m_pWnd(pWnd) {
    // Without a window there is no paint, so the handle stays null.
    m_hDC = m_pWnd != nullptr ? m_pWnd->BeginPaint(&m_ps) : nullptr;
}

CPaintDC::~CPaintDC() {
    if (m_pWnd != nullptr) {
        m_pWnd->EndPaint(&m_ps);
    }
}
