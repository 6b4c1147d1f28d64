#pragma once

// CWinApp: the application object. Exactly one exists; AfxGetApp finds it. AfxWinMain (the
// program's main) makes the QApplication, runs InitInstance, the message loop and
// ExitInstance.
//
// It keeps the program's name (string 57344 unless one is given), its settings under the
// registry key (CAppProfile: the recent-file list and the preview page count), its document
// templates, and it carries out the command line: a new document, a file to open, printing
// (one blank page, then exit), registering or unregistering the file type (then exit).
// Commands that no window handles reach its command table (ID_APP_ABOUT, ID_FILE_NEW, ...).

#include "CObject.h"
#include "WindowTypes.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CAppProfile;
class CCommandLineInfo;
class CDocTemplate;
class CDocument;
class CFrameWnd;
class CRecentFileList;
class CShellOpenServer;
class CWnd;

class CWinApp : public CObject {
    DECLARE_DYNAMIC(CWinApp)

public:
    // Without a name the application takes string 57344.
    explicit CWinApp(const QString& appName = QString());
    ~CWinApp() override;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Start-up; FALSE ends the program at once (after ExitInstance).
    virtual BOOL InitInstance();
    // The message loop until the main window closes, then ExitInstance's code.
    virtual int Run();
    // Shutdown: writes the standard settings back; answers the exit code.
    virtual int ExitInstance();

    // The application's name: string 57344 unless given to the constructor.
    const QString& GetAppName() const;

    // Settings: from here on they live under this key (the organisation), then the app's name.
    void SetRegistryKey(const QString& registryKey);
    // Reads the recent-file list (nMaxMRU entries) and the preview page count.
    void LoadStdProfileSettings(UINT nMaxMRU = 4);
    // Writes them back.
    void SaveStdProfileSettings();
    CRecentFileList* GetRecentFileList() const;
    virtual void AddToRecentFileList(const QString& pathName);

    // Takes ownership of the template.
    void AddDocTemplate(CDocTemplate* pTemplate);
    CDocTemplate* GetFirstDocTemplate() const;
    // Answers open requests from other processes (CShellOpenServer) by opening the file as if
    // it had been dropped on the main window.
    void EnableShellOpen();
    // Registers the document type of the first template with the desktop (or removes it).
    void RegisterShellFileTypes(BOOL bCompat = FALSE);
    void UnregisterShellFileTypes();

    // Fills the record from the process's arguments (after Qt has taken its own).
    virtual void ParseCommandLine(CCommandLineInfo& rCmdInfo);
    // Carries the command out. FALSE when start-up should end: a file that cannot be opened,
    // or a command (printing, registration) that ends the program once done, which then sets
    // the exit code.
    BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo);

    // Opens the file: the path is made absolute and a symbolic link replaced by its target;
    // the path of the document shown reloads nothing and only brings the main window forward.
    // Null when it cannot be opened, and when another file is loading (WindowSystemPump):
    // the file then opens once that load is over.
    virtual CDocument* OpenDocumentFile(const QString& pathName);
    // Closes every document without asking.
    void CloseAllDocuments(BOOL bEndSession);

    // A print job has ended; a print started from the command line decides the exit code.
    void OnPrintJobDone(bool bPrinted);

    // A command that no window handled; TRUE when the command table has it.
    BOOL OnCmdMsg(UINT nID);
    void OnFileNew();
    void OnFileOpen();
    void OnFilePrintSetup();

    // The main window, once the first document's frame exists.
    CFrameWnd* m_pMainWnd = nullptr;
    // The command line while it is carried out (print commands read their printer from it);
    // null otherwise.
    CCommandLineInfo* m_pCmdInfo = nullptr;
    // The code the program exits with.
    int m_nExitCode = 0;

protected:
    // One command of the application's table: its id and handler.
    struct CommandEntry {
        UINT nID;
        void (CWinApp::*pfnHandler)();
    };
    // The table; the base has ID_FILE_NEW, ID_FILE_OPEN and ID_FILE_PRINT_SETUP.
    virtual std::vector<CommandEntry> GetCommandMap() const;

private:
    friend int AfxWinMain(int argc, char** argv);

    BOOL CarryOut(const CCommandLineInfo& rCmdInfo);
    void OpenAsIfDropped(const QString& path);
    BOOL PrintFromCommandLine(const CCommandLineInfo& rCmdInfo);
    // Destroys the documents, frames and views (after the message loop, before ExitInstance).
    void DeleteDocTemplates();

    mutable QString m_strAppName;
    // The command line's command was carried out and ends the program (printing,
    // registration): start-up answers FALSE, yet the program has not failed.
    bool m_bCommandCompleted = false;
    QString m_strRegistryKey;
    std::unique_ptr<CAppProfile> m_pProfile;
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
    std::unique_ptr<CShellOpenServer> m_pShellOpenServer;
};

// The application object and its main window (null when there is none).
CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();

// The program's main: the QApplication (Qt takes its own arguments), then the application
// object's start-up, message loop and shutdown. Answers the process's exit code.
int AfxWinMain(int argc, char** argv);
