#pragma once

// Data exchange between a dialog and its members: UpdateData runs the dialog's DoDataExchange
// with one of these, and the DDX_ functions there bind controls to member objects and move
// values one way or the other.

#include "WindowTypes.h"

class CDialog;
class CWnd;

class CDataExchange {
public:
    CDataExchange(CDialog* pDlgWnd, BOOL bSaveAndValidate)
        : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

    // TRUE: from the controls to the members; FALSE: from the members to the controls.
    BOOL m_bSaveAndValidate;
    CDialog* m_pDlgWnd;
};

// Binds the template control nIDC to rControl: the first exchange creates rControl's window in
// the place of the dialog's own window for that control (same class, position, size, styles
// and text), so rControl's member functions and messages act on the control from then on.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
