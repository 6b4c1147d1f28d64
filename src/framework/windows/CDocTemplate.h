#pragma once

// CDocTemplate: binds a document class, a frame class and a view class (by their run-time
// classes) to one resource id, whose string holds seven fields separated by line feeds:
// window title, document name, new-file type name, filter name, filter extension, type id and
// type name.

#include "CObject.h"
#include "WindowTypes.h"

#include <QString>

class CDocument;
class CFrameWnd;
struct CRuntimeClass;

class CDocTemplate : public CObject {
    DECLARE_DYNAMIC(CDocTemplate)

public:
    enum DocStringIndex {
        windowTitle,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName,
    };

    CDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass, const CRuntimeClass* pFrameClass,
                 const CRuntimeClass* pViewClass);

    // The field of the template string; FALSE (and an empty string) when it is missing.
    BOOL GetDocString(QString& rString, DocStringIndex index) const;
    UINT GetResourceID() const { return m_nIDResource; }

    // Opens the file (an empty path: a new, untitled document) into a document of the
    // template; null when it cannot be opened, after the user has been told why.
    virtual CDocument* OpenDocumentFile(const QString& pathName, BOOL bMakeVisible = TRUE) = 0;
    // The document already showing that path (absolute, compared exactly), or null.
    virtual CDocument* FindOpenDocument(const QString& absolutePath) const = 0;
    // Closes every document: their frames are destroyed, nothing is asked or saved.
    virtual void CloseAllDocuments(BOOL bEndSession) = 0;

    virtual CDocument* CreateNewDocument();
    // A new frame for the document, with its view; null when it cannot be made.
    virtual CFrameWnd* CreateNewFrame(CDocument* pDoc);
    // Titles a new document with the template's document name, or "Untitled".
    virtual void SetDefaultTitle(CDocument* pDocument);
    void InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible = TRUE);

protected:
    // Gives the document back the path name and title it had before a failed open.
    static void RestorePathAndTitle(CDocument* pDoc, const QString& pathName, const QString& title);

    UINT m_nIDResource;
    const CRuntimeClass* m_pDocClass;
    const CRuntimeClass* m_pFrameClass;
    const CRuntimeClass* m_pViewClass;
};
