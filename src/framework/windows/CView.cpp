/*
 * Gives a view its part of the document and view flow. It paints through OnDraw inside a CPaintDC
 * and redraws everything on any update. It runs print and preview commands as one job: prepare,
 * begin, print a single blank page titled after the document, end, then tell the application
 * whether the page printed. A view that still has a document removes itself from it when
 * destroyed.
 */
#include "CView.h"

#include "CBlankPagePrinter.h"
#include "CCommandLineInfo.h"
#include "CDocument.h"
#include "CFrameWnd.h"
#include "CPaintDC.h"
#include "CPrintInfo.h"
#include "CWinApp.h"
#include "CommandIds.h"

IMPLEMENT_DYNAMIC(CView, CWnd)

// clang-format off
BEGIN_MESSAGE_MAP(CView, CWnd)
    ON_WM_PAINT<&CView::OnPaint>(),
    ON_COMMAND<ID_FILE_PRINT, &CView::OnFilePrint>(),
    ON_COMMAND<ID_FILE_PRINT_DIRECT, &CView::OnFilePrint>(),
    ON_COMMAND<ID_FILE_PRINT_PREVIEW, &CView::OnFilePrintPreview>(),
END_MESSAGE_MAP()
// clang-format on

CView::CView() = default;

CView::~CView() {
    if (m_pDocument != nullptr) {
        m_pDocument->RemoveView(this);
    }
}

CFrameWnd* CView::GetParentFrame() const {
    // The nearest frame among all ancestors is returned, not only the direct parent; null when
    // none is a frame.
    for (CWnd* pParent = GetParent(); pParent != nullptr; pParent = pParent->GetParent()) {
        if (auto* pFrame = dynamic_cast<CFrameWnd*>(pParent)) {
            return pFrame;
        }
    }
    return nullptr;
}

void CView::OnInitialUpdate() {
    // The initial update is a full update with no sender or hint, so it invalidates the whole
    // view.
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView*, LPARAM, CObject*) {
    Invalidate(TRUE);
}

BOOL CView::OnCmdMsg(UINT nID) {
    LRESULT result = 0;
    return OnWndMsg(WM_COMMAND, nID, 0, &result);
}

void CView::OnPaint() {
    CPaintDC dc(this);
    OnDraw(&dc);
}

BOOL CView::OnPreparePrinting(CPrintInfo*) {
    return TRUE;
}
void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}
void CView::OnEndPrinting(CDC*, CPrintInfo*) {}

BOOL CView::DoPreparePrinting(CPrintInfo* pInfo) {
    if (pInfo == nullptr) {
        return FALSE;
    }
    const CWinApp* pApp = AfxGetApp();
    const CCommandLineInfo* pCmdInfo = pApp != nullptr ? pApp->m_pCmdInfo : nullptr;
    // Only a print-to shell command sets the printer and makes the job direct; otherwise the info
    // stays as constructed.
    if (pCmdInfo != nullptr && pCmdInfo->m_nShellCommand == CCommandLineInfo::FilePrintTo) {
        pInfo->m_strPrinterName = pCmdInfo->m_strPrinterName;
        pInfo->m_bDirect = TRUE;
    }
    return TRUE;
}

void CView::OnFilePrint() {
    CPrintInfo info;
    RunPrintJob(info);
}

// The program has no preview window; a preview prints the same single blank page.
void CView::OnFilePrintPreview() {
    CPrintInfo info;
    info.m_bPreview = TRUE;
    RunPrintJob(info);
}

void CView::RunPrintJob(CPrintInfo& info) {
    // A FALSE from an override cancels the job before anything begins.
    if (!OnPreparePrinting(&info)) {
        return;
    }
    // No device context exists here, so both hooks receive null.
    OnBeginPrinting(nullptr, &info);
    const QString title = m_pDocument != nullptr ? m_pDocument->GetTitle() : QString();
    const auto result = CBlankPagePrinter::PrintBlankPage(info.m_strPrinterName, title);
    OnEndPrinting(nullptr, &info);
    if (CWinApp* pApp = AfxGetApp()) {
        pApp->OnPrintJobDone(result == CBlankPagePrinter::Result::Printed);
    }
}
