#include "CWinApp.h"

#include "CAppProfile.h"
#include "CCommandLineInfo.h"
#include "CDocTemplate.h"
#include "CDocument.h"
#include "CFileException.h"
#include "CFrameWnd.h"
#include "CMessageBox.h"
#include "CShellFileTypes.h"
#include "CShellOpenServer.h"
#include "CommandIds.h"
#include "ResourceIds.h"
#include "ResourceModule.h"
#include "WindowSystemPump.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>

IMPLEMENT_DYNAMIC(CWinApp, CObject)

namespace {
CWinApp* g_pApp = nullptr;

// A symbolic link stands for its target, as a shell shortcut does: a link to the file shown
// opens nothing new, and the document is named after the target. Only the last step of the
// path is followed, link after link; a link whose target is missing, or a loop of links, is
// kept as given.
QString ResolveLink(const QString& fullPath) {
    constexpr int kMaxLinks = 40; // the system's own limit on links followed in a row
    QString path = fullPath;
    for (int followed = 0; followed < kMaxLinks; ++followed) {
        const QFileInfo info(path);
        if (!info.isSymLink()) {
            return info.exists() ? path : fullPath;
        }
        path = QDir::cleanPath(info.symLinkTarget());
    }
    return fullPath;
}

// Paths compare as the file system names them: absolute, without "." or ".." steps, and a
// symbolic link replaced by its target.
QString FullPath(const QString& path) {
    return ResolveLink(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}
} // namespace

CWinApp* AfxGetApp() {
    return g_pApp;
}

CWnd* AfxGetMainWnd() {
    return g_pApp != nullptr ? g_pApp->m_pMainWnd : nullptr;
}

CWinApp::CWinApp(const QString& appName) : m_strAppName(appName) {
    g_pApp = this;
}

CWinApp::~CWinApp() {
    DeleteDocTemplates();
    if (g_pApp == this) {
        g_pApp = nullptr;
    }
}

const QString& CWinApp::GetAppName() const {
    if (m_strAppName.isEmpty()) {
        m_strAppName = ResourceModule::LoadString(AFX_IDS_APP_TITLE);
    }
    return m_strAppName;
}

BOOL CWinApp::InitInstance() {
    QCoreApplication::setApplicationName(GetAppName());
    return TRUE;
}

int CWinApp::Run() {
    QApplication::exec();
    // Windows destroyed from inside their own events are deleted now, before the objects
    // that stood behind them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DeleteDocTemplates();
    return ExitInstance();
}

int CWinApp::ExitInstance() {
    SaveStdProfileSettings();
    m_pShellOpenServer.reset();
    return m_nExitCode;
}

void CWinApp::SetRegistryKey(const QString& registryKey) {
    m_strRegistryKey = registryKey;
    QCoreApplication::setOrganizationName(registryKey);
    m_pProfile = std::make_unique<CAppProfile>(registryKey, GetAppName());
}

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU) {
    if (!m_pProfile) {
        // Without a registry key the settings are kept under the application's own name.
        m_pProfile = std::make_unique<CAppProfile>(GetAppName(), GetAppName());
    }
    m_pProfile->LoadStdProfileSettings(static_cast<int>(nMaxMRU));
}

void CWinApp::SaveStdProfileSettings() {
    if (m_pProfile) {
        m_pProfile->SaveStdProfileSettings();
    }
}

CRecentFileList* CWinApp::GetRecentFileList() const {
    return m_pProfile ? m_pProfile->GetRecentFileList() : nullptr;
}

void CWinApp::AddToRecentFileList(const QString& pathName) {
    if (m_pProfile) {
        m_pProfile->AddToRecentFileList(pathName);
    }
}

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate) {
    if (pTemplate != nullptr) {
        m_templates.emplace_back(pTemplate);
    }
}

CDocTemplate* CWinApp::GetFirstDocTemplate() const {
    return m_templates.empty() ? nullptr : m_templates.front().get();
}

void CWinApp::DeleteDocTemplates() {
    m_pMainWnd = nullptr;
    m_templates.clear();
}

void CWinApp::EnableShellOpen() {
    const QString programName =
        QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    m_pShellOpenServer = std::make_unique<CShellOpenServer>(
        programName, [this](const QString& path) { OpenAsIfDropped(path); });
    m_pShellOpenServer->EnableShellOpen();
}

void CWinApp::OpenAsIfDropped(const QString& path) {
    if (m_pMainWnd != nullptr) {
        m_pMainWnd->OnDropFiles(QStringList{path});
    } else {
        OpenDocumentFile(path);
    }
}

void CWinApp::RegisterShellFileTypes(BOOL) {
    CShellFileTypes::RegisterShellFileTypes(
        CShellFileTypes::QxvDocumentType(QCoreApplication::applicationFilePath()));
}

void CWinApp::UnregisterShellFileTypes() {
    CShellFileTypes::UnregisterShellFileTypes(
        CShellFileTypes::QxvDocumentType(QCoreApplication::applicationFilePath()));
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo) {
    ::ParseCommandLine(rCmdInfo);
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo) {
    m_pCmdInfo = &rCmdInfo;
    const BOOL bResult = CarryOut(rCmdInfo);
    m_pCmdInfo = nullptr;
    return bResult;
}

BOOL CWinApp::CarryOut(const CCommandLineInfo& rCmdInfo) {
    BOOL bResult = TRUE;
    switch (rCmdInfo.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        if (!OnCmdMsg(ID_FILE_NEW)) {
            OnFileNew();
        }
        bResult = m_pMainWnd != nullptr ? TRUE : FALSE;
        break;
    case CCommandLineInfo::FileOpen:
        bResult = OpenDocumentFile(rCmdInfo.m_strFileName) != nullptr ? TRUE : FALSE;
        break;
    case CCommandLineInfo::FilePrint:
    case CCommandLineInfo::FilePrintTo:
        return PrintFromCommandLine(rCmdInfo);
    case CCommandLineInfo::AppRegister:
        RegisterShellFileTypes(FALSE);
        m_bCommandCompleted = true;
        return FALSE;
    case CCommandLineInfo::AppUnregister:
        UnregisterShellFileTypes();
        m_bCommandCompleted = true;
        return FALSE;
    }
    if (!bResult) {
        m_nExitCode = 1;
    }
    return bResult;
}

// Opens the file without showing the main window, prints it and ends the program: FALSE in
// every case, with the exit code telling whether the page was printed.
BOOL CWinApp::PrintFromCommandLine(const CCommandLineInfo& rCmdInfo) {
    CDocTemplate* pTemplate = GetFirstDocTemplate();
    m_nExitCode = 1;
    if (pTemplate == nullptr || pTemplate->OpenDocumentFile(rCmdInfo.m_strFileName.isEmpty()
                                                                ? QString()
                                                                : FullPath(rCmdInfo.m_strFileName),
                                                            FALSE) == nullptr) {
        return FALSE;
    }
    if (m_pMainWnd != nullptr) {
        m_pMainWnd->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT, 0);
    }
    m_bCommandCompleted = m_nExitCode == 0;
    return FALSE;
}

void CWinApp::OnPrintJobDone(bool bPrinted) {
    if (m_pCmdInfo != nullptr && (m_pCmdInfo->m_nShellCommand == CCommandLineInfo::FilePrint ||
                                  m_pCmdInfo->m_nShellCommand == CCommandLineInfo::FilePrintTo)) {
        m_nExitCode = bPrinted ? 0 : 1;
    }
}

CDocument* CWinApp::OpenDocumentFile(const QString& pathName) {
    if (WindowSystemPump::IsRunning()) {
        // Another file is loading and only its windows' paints run: a file dropped or sent
        // meanwhile opens once that load is over, as a queued request would.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [pathName] {
                if (CWinApp* pApp = AfxGetApp()) {
                    pApp->OpenDocumentFile(pathName);
                }
            },
            Qt::QueuedConnection);
        return nullptr;
    }
    const QString fullPath = FullPath(pathName);
    for (const auto& pTemplate : m_templates) {
        if (CDocument* pOpen = pTemplate->FindOpenDocument(fullPath)) {
            // Already shown: nothing is reloaded, the window comes forward.
            if (m_pMainWnd != nullptr) {
                m_pMainWnd->ActivateFrame();
            }
            return pOpen;
        }
    }
    CDocTemplate* pTemplate = GetFirstDocTemplate();
    return pTemplate != nullptr ? pTemplate->OpenDocumentFile(fullPath) : nullptr;
}

void CWinApp::CloseAllDocuments(BOOL bEndSession) {
    for (const auto& pTemplate : m_templates) {
        pTemplate->CloseAllDocuments(bEndSession);
    }
}

std::vector<CWinApp::CommandEntry> CWinApp::GetCommandMap() const {
    return {
        {ID_FILE_NEW, &CWinApp::OnFileNew},
        {ID_FILE_OPEN, &CWinApp::OnFileOpen},
        {ID_FILE_PRINT_SETUP, &CWinApp::OnFilePrintSetup},
    };
}

BOOL CWinApp::OnCmdMsg(UINT nID) {
    for (const CommandEntry& entry : GetCommandMap()) {
        if (entry.nID == nID) {
            (this->*entry.pfnHandler)();
            return TRUE;
        }
    }
    return FALSE;
}

void CWinApp::OnFileNew() {
    if (CDocTemplate* pTemplate = GetFirstDocTemplate()) {
        pTemplate->OpenDocumentFile(QString());
    }
}

void CWinApp::OnFileOpen() {
    CDocTemplate* pTemplate = GetFirstDocTemplate();
    if (pTemplate == nullptr) {
        return;
    }
    QString filterName;
    QString filterExt;
    pTemplate->GetDocString(filterName, CDocTemplate::filterName);
    pTemplate->GetDocString(filterExt, CDocTemplate::filterExt);
    const QString filter =
        filterExt.isEmpty() ? QString()
                            : QStringLiteral("%1 (*%2)")
                                  .arg(filterName.section(QStringLiteral(" ("), 0, 0), filterExt);
    QFileDialog dialog(m_pMainWnd != nullptr ? m_pMainWnd->GetSafeHwnd() : nullptr);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        OpenDocumentFile(dialog.selectedFiles().constFirst());
    }
}

void CWinApp::OnFilePrintSetup() {
    QPrinter printer;
    QPrintDialog dialog(&printer, m_pMainWnd != nullptr ? m_pMainWnd->GetSafeHwnd() : nullptr);
    dialog.exec();
}

int AfxWinMain(int argc, char** argv) {
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr) {
        return 1;
    }
    QApplication application(argc, argv);
    // The program ends when its main window closes, not when a dialog does.
    QApplication::setQuitOnLastWindowClosed(false);
    // File errors appear in the program's message box.
    const CFileErrorReporterScope reporter(&CMessageBox::ShowUtf8);
    if (!pApp->InitInstance()) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pApp->DeleteDocTemplates();
        const int code = pApp->ExitInstance();
        return code != 0 || pApp->m_bCommandCompleted ? code : 1;
    }
    return pApp->Run();
}
