#pragma once

// CDocument: what one opened file stands for in the document/view model. It keeps the file's
// path name, its title and the modified flag, and knows its views. Reading the file's content
// is the business of the derived document (Serialize) or of its views.

#include "CObject.h"
#include "WindowTypes.h"

#include <QString>

#include <vector>

class CArchive;
class CDocTemplate;
class CObject;
class CView;

class CDocument : public CObject {
    DECLARE_DYNAMIC(CDocument)

public:
    CDocument();
    ~CDocument() override;

    // Empty for a new, untitled document.
    const QString& GetPathName() const { return m_strPathName; }
    // Takes the path made absolute (no length limit, no link resolution beyond the file
    // system's own), titles the document after the file's name and, with bAddToMRU, puts the
    // path at the head of the application's recent-file list.
    virtual void SetPathName(const QString& path, BOOL bAddToMRU = TRUE);
    const QString& GetTitle() const { return m_strTitle; }
    // Stores the title and retitles the frames of the document's views.
    virtual void SetTitle(const QString& title);

    // Empties the path name and clears the modified flag.
    virtual BOOL OnNewDocument();
    // Opens the file for reading, lets Serialize read it when it is not empty, and closes it.
    // A file that cannot be opened is reported through the file-error reporter (the
    // program's message box) and answers FALSE; the document is then left as it was.
    virtual BOOL OnOpenDocument(const QString& path);
    // Reads (or writes) the document's content; the base transfers nothing.
    virtual void Serialize(CArchive& ar);
    // Drops the content before a new or another file; the base has none.
    virtual void DeleteContents();

    BOOL IsModified() const { return m_bModified; }
    void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified; }

    // Attaches the view (which then reports this document from GetDocument) or detaches it.
    void AddView(CView* pView);
    void RemoveView(CView* pView);
    const std::vector<CView*>& GetViews() const { return m_viewList; }
    // Tells every view but the sender that the document changed (CView::OnUpdate).
    void UpdateAllViews(CView* pSender, LPARAM lHint = 0, CObject* pHint = nullptr);

    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

protected:
    friend class CDocTemplate;

    QString m_strPathName;
    QString m_strTitle;
    BOOL m_bModified = FALSE;
    CDocTemplate* m_pDocTemplate = nullptr;

private:
    void UpdateFrameTitles();
    void AddToRecentFiles();

    std::vector<CView*> m_viewList;
};
