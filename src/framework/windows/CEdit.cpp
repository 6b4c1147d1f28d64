/*
 * Maps the edit control onto a QPlainTextEdit. Styles are read at WM_CREATE and whenever they
 * change: read-only, line wrapping, sunken frame and background. Window text passes through
 * DisplayedText, so only CR LF breaks lines. WM_SETFONT and WM_GETFONT keep a font pointer, which
 * GetStockObject supplies for DEFAULT_GUI_FONT.
 */
#include "CEdit.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextDocument>

IMPLEMENT_DYNAMIC(CEdit, CWnd)

HFONT GetStockObject(int nIndex) {
    // Only DEFAULT_GUI_FONT is known; every other index answers null.
    if (nIndex != DEFAULT_GUI_FONT) {
        return nullptr;
    }
    static const QFont defaultGuiFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // A static font, so the handle stays valid for the rest of the program.
    return &defaultGuiFont;
}

namespace {
// What the box shows for a window text: CR LF is the only line break of the edit control.
QString DisplayedText(const QString& text, bool multiline) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // CR LF becomes one line break in a multiline box and vanishes in a single-line one.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            if (multiline) {
                shown += u'\n';
            }
            ++i;
        } else if (c != u'\r' && c != u'\n') {
            shown += c;
        }
    }
    return shown;
}
} // namespace

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create(QString(), QString(), dwStyle, rect, pParentWnd, nID);
}

QWidget* CEdit::CreateWidget(QWidget* pParentWidget, const CREATESTRUCT&) {
    auto* box = new QPlainTextEdit(pParentWidget);
    // No scroll bars and no frame at first; ApplyStyles sets the frame from the styles at
    // WM_CREATE.
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setFrameStyle(QFrame::NoFrame);
    return box;
}

LRESULT CEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        ApplyStyles();
        return 0;
    case WM_SETFONT:
        // The font is stored even when null, but only applied when it is not.
        m_hFont = reinterpret_cast<HFONT>(wParam);
        if (m_hWnd != nullptr && m_hFont != nullptr) {
            m_hWnd->setFont(*m_hFont);
            // A nonzero lParam also asks for a repaint.
            if (lParam != 0) {
                m_hWnd->update();
            }
        }
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_hFont);
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

void CEdit::ApplyWindowText(const QString& text) {
    auto* box = qobject_cast<QPlainTextEdit*>(m_hWnd);
    if (box == nullptr) {
        return;
    }
    const QString shown = DisplayedText(text, (GetStyle() & ES_MULTILINE) != 0);
    QTextDocument* document = box->document();
    if (shown.isEmpty() && document->isEmpty()) {
        // Emptying an empty box: rebuilding its document would leave it as it is but cost
        // far more (a view's load empties dozens of boxes); only what a new text resets goes.
        document->clearUndoRedoStacks();
        document->setModified(false);
        return;
    }
    box->setPlainText(shown);
}

void CEdit::StylesChanged() {
    ApplyStyles();
}

void CEdit::ApplyStyles() {
    auto* box = qobject_cast<QPlainTextEdit*>(m_hWnd);
    if (box == nullptr) {
        return;
    }
    const DWORD style = GetStyle();
    box->setReadOnly((style & ES_READONLY) != 0);
    // Multiline boxes wrap at the widget's width; single-line boxes never wrap.
    box->setLineWrapMode((style & ES_MULTILINE) != 0 ? QPlainTextEdit::WidgetWidth
                                                     : QPlainTextEdit::NoWrap);
    // A sunken two-pixel panel only with WS_EX_CLIENTEDGE.
    box->setFrameStyle((GetExStyle() & WS_EX_CLIENTEDGE) != 0 ? QFrame::Panel | QFrame::Sunken
                                                              : QFrame::NoFrame);
    box->setLineWidth(2);
    QPalette palette = QApplication::palette(box);
    if ((style & ES_READONLY) != 0) {
        // A read-only box takes the button colour as its background.
        palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    }
    box->setPalette(palette);
}
