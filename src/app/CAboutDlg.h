#pragma once

// The about box: the program's icon, name and version and the notice of rights, with OK.

#include "CDialog.h"
#include "ResourceIds.h"

class CAboutDlg : public CDialog {
public:
    CAboutDlg();

    enum { IDD = IDD_ABOUTBOX };

protected:
    void DoDataExchange(CDataExchange* pDX) override;

    DECLARE_MESSAGE_MAP()
};
