#pragma once

#include "CDC.h"

class CWnd;

// The device context of a window's paint: constructed in the window's OnPaint, it begins the
// paint (the painter of the paint in progress) and ends it when it goes out of scope. Outside
// a paint its handle is null, and drawing on it draws nothing.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;

    PAINTSTRUCT m_ps;

private:
    CWnd* m_pWnd;
};
