#pragma once

// CFrameWnd: a top-level window holding one view that fills its client area (inside the
// sunken client edge, WS_EX_CLIENTEDGE). Its title is composed from its base title and the
// document's title. It has no menu bar, toolbar, status bar or keyboard shortcut. With
// DragAcceptFiles it opens the files dropped on it, one after the other, through the
// application. Commands (WM_COMMAND without a control) go to the view first, then to the
// frame's own map, then to the application. A frame made with WS_MAXIMIZE is maximised from
// the start; restored from maximised, a frame returns to its last rectangle as a normal
// window that lay wholly on the screen (a default one inside the screen at first), whatever
// size the window system restores it to.

#include "CWnd.h"

#include <QRect>

class CDocTemplate;
class CDocument;
class CView;
struct CRuntimeClass;

// Frame styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
inline constexpr DWORD FWS_ADDTOTITLE = 0x00008000;
inline constexpr DWORD FWS_PREFIXTITLE = 0x00004000;
// The id of the frame's view.
inline constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;
// Width of the sunken client edge, in pixels.
inline constexpr int CX_CLIENTEDGE = 2;

// What the template passes to the frame it creates: the view to make and its document.
struct CCreateContext {
    const CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
};

class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)

public:
    CFrameWnd();
    // Deletes its view object.
    ~CFrameWnd() override;

    // Creates the window titled with the first field of string nIDResource, with the program
    // icon, and in it the context's view attached to the context's document.
    virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd,
                           CCreateContext* pContext);
    // Adds the prefix-title flag to an add-to-title style and the sunken client edge.
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    CView* GetActiveView() const { return m_pViewActive; }
    CDocument* GetActiveDocument() const;
    // Retitles the window: the base title, " - " and the document's title (the document's
    // title first with FWS_PREFIXTITLE); only the base title without FWS_ADDTOTITLE.
    virtual void OnUpdateFrameTitle(BOOL bAddToTitle);
    const QString& GetTitle() const { return m_strTitle; }
    void SetTitle(const QString& title) { m_strTitle = title; }

    // Shows the frame (nCmdShow -1: as it is, or normally) and brings it forward.
    virtual void ActivateFrame(int nCmdShow = -1);
    // Runs OnInitialUpdate of the view and retitles the frame.
    void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);
    // Lays the view over the client area inside the edge.
    void RecalcLayout();
    // Accepts files dropped from other programs (or stops accepting them).
    void DragAcceptFiles(BOOL bAccept = TRUE);

    // Routes a command: view, frame, application. TRUE when someone handled it.
    BOOL OnCmdMsg(UINT nID);
    // Opens the dropped files one after the other through the application; the last stays.
    virtual void OnDropFiles(const QStringList& paths);

protected:
    QWidget* CreateWidget(QWidget* pParentWidget, const CREATESTRUCT& cs) override;
    bool OnWidgetEvent(QEvent* event) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    void OnSize(UINT nType, int cx, int cy);
    // Closing the main window closes its documents without asking anything and ends the
    // program's message loop.
    virtual void OnClose();
    void OnPaint();

    BOOL CreateView(CCreateContext* pContext);

    QString m_strTitle;

    DECLARE_MESSAGE_MAP()

private:
    bool IsMaximisedOrMinimised() const;
    void KeepNormalPosition();
    void RestoreNormalPosition();

    CView* m_pViewActive = nullptr;
    // Where the frame goes when it is restored from maximised, as the system's placement
    // record keeps it: its last rectangle as a normal window that lay wholly on the screen.
    QRect m_rcNormalPosition;
};
