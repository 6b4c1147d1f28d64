/*
 * Binds a template control to a member object, only while that member has no window yet.
 */
#include "CDataExchange.h"

#include "CDialog.h"

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    if (pDX != nullptr && pDX->m_pDlgWnd != nullptr && rControl.GetSafeHwnd() == nullptr) {
        pDX->m_pDlgWnd->BindDlgItem(static_cast<UINT>(nIDC), rControl);
    }
}
