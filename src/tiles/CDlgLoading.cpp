#include "CDlgLoading.h"

#include "CDataExchange.h"
#include "ResourceModule.h"

IMPLEMENT_DYNAMIC(CDlgLoading, CDialog)

BEGIN_MESSAGE_MAP(CDlgLoading, CDialog)
END_MESSAGE_MAP()

namespace {
// One step per slot of a QXV file: 64 slots, 0 to 63.
constexpr WORD kLastSlot = 63;
} // namespace

CDlgLoading::CDlgLoading(CWnd* pParent) : CDialog(IDD, pParent) {}

// The bar before the dialog: its widget is a child of the dialog's.
CDlgLoading::~CDlgLoading() {
    m_progress.DestroyWindow();
}

void CDlgLoading::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PROGRESS, m_progress);
}

void CDlgLoading::Start() {
    // The template's caption is a placeholder; the dialog carries the application's name.
    SetWindowText(ResourceModule::LoadString(AFX_IDS_APP_TITLE));
    m_progress.SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, kLastSlot));
    m_progress.SendMessage(PBM_SETSTEP, 1, 0);
    m_progress.SendMessage(PBM_SETPOS, 0, 0);
    ShowWindow(SW_SHOW);
    BringWindowToTop();
    // The load that follows lets no message through: the dialog is painted now or never.
    UpdateWindow();
}

void CDlgLoading::StepIt() {
    m_progress.SendMessage(PBM_STEPIT, 0, 0);
}
