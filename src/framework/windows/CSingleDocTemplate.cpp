#include "CSingleDocTemplate.h"

#include "CDocument.h"
#include "CFileException.h"
#include "CFrameWnd.h"
#include "CMessageBox.h"
#include "CWinApp.h"

IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

CSingleDocTemplate::CSingleDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass,
                                       const CRuntimeClass* pFrameClass,
                                       const CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass) {}

CSingleDocTemplate::~CSingleDocTemplate() {
    // The frame (with its view) first: the view detaches from the document as it goes.
    m_pOnlyFrame.reset();
    m_pOnlyDoc.reset();
}

BOOL CSingleDocTemplate::EnsureDocumentAndFrame(bool& bCreated) {
    bCreated = false;
    if (!m_pOnlyDoc) {
        m_pOnlyDoc.reset(CreateNewDocument());
        if (!m_pOnlyDoc) {
            return FALSE;
        }
    }
    if (!m_pOnlyFrame || m_pOnlyFrame->GetSafeHwnd() == nullptr) {
        m_pOnlyFrame.reset();
        m_pOnlyFrame.reset(CreateNewFrame(m_pOnlyDoc.get()));
        if (!m_pOnlyFrame) {
            AfxMessageBox(QStringLiteral("Failed to create empty document."));
            return FALSE;
        }
        bCreated = true;
    }
    return TRUE;
}

void CSingleDocTemplate::DiscardNewFrame() {
    CWinApp* pApp = AfxGetApp();
    if (pApp != nullptr && pApp->m_pMainWnd == m_pOnlyFrame.get()) {
        pApp->m_pMainWnd = nullptr;
    }
    m_pOnlyFrame.reset();
}

CDocument* CSingleDocTemplate::OpenDocumentFile(const QString& pathName, BOOL bMakeVisible) {
    bool bCreatedFrame = false;
    if (!EnsureDocumentAndFrame(bCreatedFrame)) {
        return nullptr;
    }
    CDocument* pDoc = m_pOnlyDoc.get();
    CFrameWnd* pFrame = m_pOnlyFrame.get();
    const QString previousPath = pDoc->GetPathName();
    const QString previousTitle = pDoc->GetTitle();
    if (pathName.isEmpty()) {
        SetDefaultTitle(pDoc);
        if (!pDoc->OnNewDocument()) {
            if (bCreatedFrame) {
                DiscardNewFrame();
            }
            return nullptr;
        }
    } else {
        // The document is never left modified, so there is nothing to ask before reusing it;
        // a failed open has told the user and left the document as it was.
        if (!pDoc->OnOpenDocument(pathName)) {
            if (bCreatedFrame) {
                DiscardNewFrame();
            }
            return nullptr;
        }
    }
    if (!pathName.isEmpty()) {
        pDoc->SetPathName(pathName, FALSE);
    }
    CWinApp* pApp = AfxGetApp();
    if (bCreatedFrame && pApp != nullptr && pApp->m_pMainWnd == nullptr) {
        pApp->m_pMainWnd = pFrame;
    }
    try {
        InitialUpdateFrame(pFrame, pDoc, bMakeVisible);
    } catch (const CFileException& error) {
        // The view kept what it showed; the document takes back its name, then the user is
        // told. A failed first open ends with its frame.
        RestorePathAndTitle(pDoc, previousPath, previousTitle);
        error.ReportError();
        if (bCreatedFrame) {
            DiscardNewFrame();
        }
        return nullptr;
    }
    if (!pathName.isEmpty() && pApp != nullptr) {
        pApp->AddToRecentFileList(pDoc->GetPathName());
    }
    return pDoc;
}

CDocument* CSingleDocTemplate::FindOpenDocument(const QString& absolutePath) const {
    if (m_pOnlyDoc && !absolutePath.isEmpty() && m_pOnlyDoc->GetPathName() == absolutePath) {
        return m_pOnlyDoc.get();
    }
    return nullptr;
}

void CSingleDocTemplate::CloseAllDocuments(BOOL) {
    if (m_pOnlyFrame) {
        m_pOnlyFrame->DestroyWindow();
    }
    if (m_pOnlyDoc) {
        m_pOnlyDoc->DeleteContents();
    }
}
