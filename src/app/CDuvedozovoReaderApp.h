#pragma once

// The application: starts the desktop services in order, binds the document, the main frame
// and the view into one single-document template, starts the imaging services, carries out the
// command line and shows the main window maximised; at exit it stops the imaging services.

#include "CWinApp.h"

class CDuvedozovoReaderApp : public CWinApp {
public:
    // The name comes from string 57344.
    CDuvedozovoReaderApp() = default;

    BOOL InitInstance() override;
    int ExitInstance() override;

    // Shows the about box modally.
    void OnAppAbout();

protected:
    std::vector<CommandEntry> GetCommandMap() const override;
};
