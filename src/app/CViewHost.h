#pragma once

// CViewHost: the viewer's document, main frame and view, made by the program's own document
// template (CDuvedozovoReaderApp::NewDocTemplate) without the rest of the application. Files
// open as the program opens them: through the template, which runs the view's initial update
// and, when a file cannot be loaded, reports it through the file-error reporter and keeps the
// file shown so far. `qxv render`, the tests, the benchmarks and the fuzz target see the view
// this way, so that what they check is the program's own route.

#include "CSingleDocTemplate.h"

#include <QSize>
#include <QString>

#include <memory>

class CDocument;
class CFrameWnd;
class RIduzevoderOdorirOzuv;
struct CRuntimeClass;

class CViewHost {
public:
    // pViewClass: a view class derived from the program's (tests record more), or null for
    // the program's own.
    explicit CViewHost(const CRuntimeClass* pViewClass = nullptr);
    ~CViewHost();
    CViewHost(const CViewHost&) = delete;
    CViewHost& operator=(const CViewHost&) = delete;

    // Opens the file through the template (an empty path: a new, untitled document); false
    // when it was refused, after the report. The first open makes the frame and the view.
    bool Open(const QString& pathName, bool bMakeVisible = true);
    // Gives the view a client area of exactly this size: the frame is restored from its
    // maximised state and sized around it; the view lays its slots out again.
    void SetViewSize(QSize size);

    CSingleDocTemplate& Template() { return *m_pTemplate; }
    // Null before the first open.
    CFrameWnd* Frame() const;
    CDocument* Document() const;
    RIduzevoderOdorirOzuv* View() const;

private:
    std::unique_ptr<CSingleDocTemplate> m_pTemplate;
};
