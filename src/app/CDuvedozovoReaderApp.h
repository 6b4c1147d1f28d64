#pragma once

// The application: starts the desktop services in order, binds the document, the main frame
// and the view into one single-document template, starts the imaging services, carries out the
// command line and shows the main window maximised; at exit it stops the imaging services.

#include "CWinApp.h"

class CSingleDocTemplate;
struct CRuntimeClass;

class CDuvedozovoReaderApp : public CWinApp {
public:
    // The name comes from string 57344.
    CDuvedozovoReaderApp() = default;

    BOOL InitInstance() override;
    int ExitInstance() override;

    // Shows the about box modally.
    void OnAppAbout();

    // The program's single-document template on IDR_MAINFRAME: CDuvedozovoReaderDoc,
    // CMainFrame and the view (RIduzevoderOdorirOzuv unless a view class derived from it is
    // given). Null when it cannot be allocated.
    static CSingleDocTemplate* NewDocTemplate(const CRuntimeClass* pViewClass = nullptr);

protected:
    std::vector<CommandEntry> GetCommandMap() const override;
};
