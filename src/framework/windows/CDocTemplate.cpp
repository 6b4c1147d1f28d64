/*
 * Runs the document template's shared steps. GetDocString reads the resource string's line-feed
 * separated fields, SetDefaultTitle titles new documents from them, and CreateNewDocument and
 * CreateNewFrame build the template's document, frame and view through their run-time classes.
 */
#include "CDocTemplate.h"

#include "CDocument.h"
#include "CFrameWnd.h"
#include "CWinApp.h"
#include "ResourceModule.h"

IMPLEMENT_DYNAMIC(CDocTemplate, CObject)

CDocTemplate::CDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass,
                           const CRuntimeClass* pFrameClass, const CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass),
      m_pViewClass(pViewClass) {}

BOOL CDocTemplate::GetDocString(QString& rString, DocStringIndex index) const {
    const QStringList fields = ResourceModule::LoadString(m_nIDResource).split(u'\n');
    // "Title\nDoc\n..." gives "Doc" for docName; a missing field is empty.
    rString = index < fields.size() ? fields.at(index) : QString();
    // An empty field answers FALSE as well.
    return rString.isEmpty() ? FALSE : TRUE;
}

CDocument* CDocTemplate::CreateNewDocument() {
    CObject* object = m_pDocClass != nullptr ? m_pDocClass->CreateObject() : nullptr;
    // An object of the wrong class is deleted, not returned.
    auto* pDoc = dynamic_cast<CDocument*>(object);
    if (pDoc == nullptr) {
        delete object;
        return nullptr;
    }
    // The back-pointer that GetDocTemplate answers.
    pDoc->m_pDocTemplate = this;
    return pDoc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc) {
    CObject* object = m_pFrameClass != nullptr ? m_pFrameClass->CreateObject() : nullptr;
    auto* pFrame = dynamic_cast<CFrameWnd*>(object);
    if (pFrame == nullptr) {
        delete object;
        return nullptr;
    }
    // The context carries the view class, document and template, so the frame can create the view
    // and attach it to the document.
    CCreateContext context;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewDocTemplate = this;
    if (!pFrame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr,
                           &context)) {
        // A frame that fails to load is deleted.
        delete pFrame;
        return nullptr;
    }
    return pFrame;
}

void CDocTemplate::SetDefaultTitle(CDocument* pDocument) {
    QString title;
    if (!GetDocString(title, docName)) {
        title = QStringLiteral("Untitled");
    }
    pDocument->SetTitle(title);
}

void CDocTemplate::RestorePathAndTitle(CDocument* pDoc, const QString& pathName,
                                       const QString& title) {
    // Set directly, with no path cleaning and no recent-file entry, unlike SetPathName.
    pDoc->m_strPathName = pathName;
    pDoc->SetTitle(title);
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible) {
    pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}
