#pragma once

// CView: the window that shows a document, a child of its frame filling the frame's client
// area. A paint of the view draws through OnDraw; the frame calls OnInitialUpdate each time a
// document (a new one or another file) has been attached, and the view then shows it afresh.
// Printing runs the usual steps (prepare, begin, end) around the program's one blank page.

#include "CWnd.h"

class CDC;
class CDocument;
class CFrameWnd;
struct CPrintInfo;

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)

public:
    CView();
    // Detaches itself from its document.
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    // The frame window the view lives in, or null.
    CFrameWnd* GetParentFrame() const;

    // A document has been attached or opened afresh: the base repaints the whole view.
    virtual void OnInitialUpdate();
    // The document changed (CDocument::UpdateAllViews): the base repaints the whole view.
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);

    // Runs the command through the view's message map; TRUE when the view handles it.
    BOOL OnCmdMsg(UINT nID);

    // The framework's print commands (ID_FILE_PRINT, ID_FILE_PRINT_DIRECT,
    // ID_FILE_PRINT_PREVIEW); public so the frame and the application can run them.
    void OnFilePrint();
    void OnFilePrintPreview();

protected:
    friend class CDocument;

    virtual void OnDraw(CDC* pDC) = 0;
    // Prepares a print job; FALSE cancels it. The base lets it go ahead unchanged.
    virtual BOOL OnPreparePrinting(CPrintInfo* pInfo);
    virtual void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo);
    // Chooses the printer: the one named on the command line when the program was started to
    // print to a printer, else the default printer. It never shows a print dialog: nothing
    // but the command line reaches printing, and that must not wait for a user.
    BOOL DoPreparePrinting(CPrintInfo* pInfo);

    void OnPaint();

    CDocument* m_pDocument = nullptr;

    DECLARE_MESSAGE_MAP()

private:
    void RunPrintJob(CPrintInfo& info);
};
