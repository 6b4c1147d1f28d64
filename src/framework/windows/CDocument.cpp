/*
 * Keeps a document's path, title, modified flag and views in step. SetPathName and SetTitle
 * retitle the frames of the attached views. OnOpenDocument reads the file through an archive into
 * Serialize. AddView and RemoveView keep each view's back-pointer matched to the view list.
 */
#include "CDocument.h"

#include "CArchive.h"
#include "CFile.h"
#include "CFrameWnd.h"
#include "CView.h"
#include "CWinApp.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

IMPLEMENT_DYNAMIC(CDocument, CObject)

CDocument::CDocument() = default;

CDocument::~CDocument() {
    // Views outlive nothing of ours: they must not keep pointing here.
    for (CView* pView : m_viewList) {
        pView->m_pDocument = nullptr;
    }
}

void CDocument::SetPathName(const QString& path, BOOL bAddToMRU) {
    // A relative path resolves against the working directory and is cleaned: "docs/../a.txt" from
    // /tmp gives "/tmp/a.txt", titled "a.txt".
    m_strPathName = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    SetTitle(QFileInfo(m_strPathName).fileName());
    if (bAddToMRU) {
        AddToRecentFiles();
    }
}

void CDocument::SetTitle(const QString& title) {
    m_strTitle = title;
    UpdateFrameTitles();
}

BOOL CDocument::OnNewDocument() {
    DeleteContents();
    m_strPathName.clear();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(const QString& path) {
    CFile file;
    CFileException error;
    // Opened for reading only: a document never writes its file.
    if (!file.Open(path.toStdString(), CFile::modeRead | CFile::shareDenyWrite, &error)) {
        error.ReportError();
        return FALSE;
    }
    // The old content is dropped only after the file has opened.
    DeleteContents();
    // Set while reading, so a document part-way through a load reads as modified.
    SetModifiedFlag(TRUE);
    try {
        // An empty file is not handed to Serialize.
        if (file.GetLength() != 0) {
            CArchive archive(&file, CArchive::load);
            Serialize(archive);
        }
        file.Close();
    } catch (const CFileException& readError) {
        // On a read error the file is abandoned, the partly read content dropped, and the error
        // reported.
        file.Abort();
        DeleteContents();
        SetModifiedFlag(FALSE);
        readError.ReportError();
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::Serialize(CArchive&) {}

void CDocument::DeleteContents() {}

void CDocument::AddView(CView* pView) {
    // Adding a view already attached here does nothing.
    if (pView == nullptr || pView->m_pDocument == this) {
        return;
    }
    if (pView->m_pDocument != nullptr) {
        // A view attached elsewhere is first detached from that document.
        pView->m_pDocument->RemoveView(pView);
    }
    m_viewList.push_back(pView);
    pView->m_pDocument = this;
}

void CDocument::RemoveView(CView* pView) {
    const auto found = std::find(m_viewList.begin(), m_viewList.end(), pView);
    // A view that is not attached here is left untouched.
    if (found == m_viewList.end()) {
        return;
    }
    m_viewList.erase(found);
    pView->m_pDocument = nullptr;
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint) {
    // A copy: a view may detach itself while it updates.
    const std::vector<CView*> views = m_viewList;
    for (CView* pView : views) {
        if (pView != pSender) {
            pView->OnUpdate(pSender, lHint, pHint);
        }
    }
}

void CDocument::UpdateFrameTitles() {
    for (CView* pView : m_viewList) {
        // Each view's frame is retitled; a view without a frame is skipped.
        if (CFrameWnd* pFrame = pView->GetParentFrame()) {
            pFrame->OnUpdateFrameTitle(TRUE);
        }
    }
}

void CDocument::AddToRecentFiles() {
    // Without an application object, nothing is recorded.
    if (CWinApp* pApp = AfxGetApp()) {
        pApp->AddToRecentFileList(m_strPathName);
    }
}
