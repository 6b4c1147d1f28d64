#pragma once

// CSingleDocTemplate: one document, one frame and one view for the whole run. The first open
// creates them; every later file reuses them. The template owns the document and the frame.

#include "CDocTemplate.h"

#include <memory>

class CSingleDocTemplate : public CDocTemplate {
    DECLARE_DYNAMIC(CSingleDocTemplate)

public:
    CSingleDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass,
                       const CRuntimeClass* pFrameClass, const CRuntimeClass* pViewClass);
    ~CSingleDocTemplate() override;

    // A file that cannot be opened, or whose view cannot load it (a CFileException out of the
    // view's initial update), is reported in the file-error message box and leaves the
    // document with the path, title and view it had; when it was the first open, the frame
    // just made is destroyed again. Only a file that is shown joins the recent-file list.
    CDocument* OpenDocumentFile(const QString& pathName, BOOL bMakeVisible = TRUE) override;
    CDocument* FindOpenDocument(const QString& absolutePath) const override;
    void CloseAllDocuments(BOOL bEndSession) override;

    CDocument* GetOnlyDocument() const { return m_pOnlyDoc.get(); }
    CFrameWnd* GetOnlyFrame() const { return m_pOnlyFrame.get(); }

private:
    // Makes the document and its frame on first use; FALSE when either cannot be made.
    BOOL EnsureDocumentAndFrame(bool& bCreated);
    void DiscardNewFrame();

    std::unique_ptr<CDocument> m_pOnlyDoc;
    std::unique_ptr<CFrameWnd> m_pOnlyFrame;
};
