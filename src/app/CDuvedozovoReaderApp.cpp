#include "CDuvedozovoReaderApp.h"

#include "CAboutDlg.h"
#include "CCommandLineInfo.h"
#include "CDuvedozovoReaderDoc.h"
#include "CMainFrame.h"
#include "CSingleDocTemplate.h"
#include "CommandIds.h"
#include "GdiplusLifetime.h"
#include "Graphics.h"
#include "QxvRefusals.h"
#include "RIduzevoderOdorirOzuv.h"
#include "ResourceIds.h"

#include <new>

namespace {
// The imaging services' start-up token, handed back at exit; 0 while they are not started.
Gdiplus::ULONG_PTR g_gdiplusToken = 0;
} // namespace

BOOL CDuvedozovoReaderApp::InitInstance() {
    // The common controls (the loading dialog's progress bar) come with Qt Widgets, and there
    // is neither OLE nor an ActiveX container to start on this platform.
    CWinApp::InitInstance();
    // The file-error box names a refused file in the words `qxv` uses, whichever step refuses
    // it: the document's open or the view's load.
    qxv::WordFileErrorsByRefusal();

    SetRegistryKey(QStringLiteral("Quelm - OrvaneGroup"));
    LoadStdProfileSettings(10);

    CSingleDocTemplate* pDocTemplate = NewDocTemplate();
    if (pDocTemplate == nullptr) {
        return FALSE;
    }
    AddDocTemplate(pDocTemplate);

    EnableShellOpen();
    RegisterShellFileTypes(FALSE);

    // Before the first view exists: its tiles decode their badge when they are made.
    Gdiplus::GdiplusStartupInput gdiplusStartupInput;
    Gdiplus::GdiplusStartup(&g_gdiplusToken, &gdiplusStartupInput, nullptr);
    // On screen no paint waits for a decode: a tile shows its background (or a smaller decode)
    // until its picture lands, then repaints.
    Gdiplus::Graphics::SetPendingPictures(Gdiplus::Graphics::PendingPictures::DrawHeld);

    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    if (!ProcessShellCommand(cmdInfo)) {
        return FALSE;
    }

    m_pMainWnd->ShowWindow(SW_SHOWMAXIMIZED);
    m_pMainWnd->UpdateWindow();
    m_pMainWnd->DragAcceptFiles(TRUE);
    return TRUE;
}

CSingleDocTemplate* CDuvedozovoReaderApp::NewDocTemplate(const CRuntimeClass* pViewClass) {
    return new (std::nothrow) CSingleDocTemplate(
        IDR_MAINFRAME, RUNTIME_CLASS(CDuvedozovoReaderDoc), RUNTIME_CLASS(CMainFrame),
        pViewClass != nullptr ? pViewClass : RUNTIME_CLASS(RIduzevoderOdorirOzuv));
}

int CDuvedozovoReaderApp::ExitInstance() {
    if (g_gdiplusToken != 0) {
        Gdiplus::GdiplusShutdown(g_gdiplusToken);
        g_gdiplusToken = 0;
    }
    return CWinApp::ExitInstance();
}

void CDuvedozovoReaderApp::OnAppAbout() {
    CAboutDlg aboutDlg;
    aboutDlg.DoModal();
}

std::vector<CWinApp::CommandEntry> CDuvedozovoReaderApp::GetCommandMap() const {
    std::vector<CommandEntry> entries{
        {ID_APP_ABOUT, static_cast<void (CWinApp::*)()>(&CDuvedozovoReaderApp::OnAppAbout)}};
    for (const CommandEntry& entry : CWinApp::GetCommandMap()) {
        entries.push_back(entry);
    }
    return entries;
}
