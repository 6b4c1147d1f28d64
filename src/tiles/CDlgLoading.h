#pragma once

// CDlgLoading: the small modeless dialog that shows, while a QXV file is loaded, how many of
// the 64 slots have been processed. The loader makes one per load: Create (hidden), Start,
// StepIt once per slot, ShowWindow(SW_HIDE), then destroys it. It has no buttons and no close
// box, and offers no way to cancel.

#include "CDialog.h"
#include "CProgressCtrl.h"
#include "ResourceIds.h"

class CDlgLoading : public CDialog {
    DECLARE_DYNAMIC(CDlgLoading)

public:
    explicit CDlgLoading(CWnd* pParent = nullptr);
    ~CDlgLoading() override;

    enum { IDD = IDD_LOADING };

    // Captions the dialog with the application name, sets the bar to 0..63 in steps of 1 at
    // 0, shows the dialog, brings it to the top and paints it.
    void Start();
    // Advances the bar by one step; the bar repaints itself at once.
    void StepIt();

    CProgressCtrl m_progress;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

    DECLARE_MESSAGE_MAP()
};
