/*
 * Implements a list box that the framework draws itself on a QAbstractScrollArea. Items live in
 * m_items as text plus a data word, next to the selected index m_nSelected, the top visible index
 * m_nTop and one height shared by every row. DefWindowProc answers the LB_ messages, and the
 * wrappers reach it through SendMessage. ListBoxWidget hands painting, clicks and keys back to the
 * CListBox. The list then paints plain text rows itself or, when owner-drawn, sends WM_DRAWITEM,
 * WM_MEASUREITEM and WM_COMPAREITEM to the parent, or to its own handlers when it has no parent.
 * UpdateScrollBar keeps m_nTop in range and the scroll bar in step with it.
 */
#include "CListBox.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

IMPLEMENT_DYNAMIC(CListBox, CWnd)

COLORREF GetSysColor(int nIndex) {
    // Only two system colours are known: the highlight and the window background, both taken from
    // the active group of the application palette. Any other index gives 0.
    const QPalette palette = QApplication::palette();
    QColor color;
    switch (nIndex) {
    case COLOR_HIGHLIGHT:
        color = palette.color(QPalette::Active, QPalette::Highlight);
        break;
    case COLOR_WINDOW:
        color = palette.color(QPalette::Active, QPalette::Base);
        break;
    default:
        return 0;
    }
    return RGB(static_cast<BYTE>(color.red()), static_cast<BYTE>(color.green()),
               static_cast<BYTE>(color.blue()));
}

void DrawFocusRect(HDC hDC, LPCRECT lpRect) {
    // Nothing is drawn without a device or rectangle, or for a rectangle under two pixels either
    // way.
    if (hDC == nullptr || lpRect == nullptr || lpRect->right - lpRect->left < 2 ||
        lpRect->bottom - lpRect->top < 2) {
        return;
    }
    // Saving and restoring keeps the caller's pen and brush as they were.
    hDC->save();
    hDC->setBrush(Qt::NoBrush);
    hDC->setPen(QPen(Qt::black, 1, Qt::DotLine));
    // A one-pixel outline just inside the rectangle (QPainter's outline grows right and down).
    hDC->drawRect(QRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left - 1,
                        lpRect->bottom - lpRect->top - 1));
    hDC->restore();
}

// The list's widget: the border, the scroll bar and the client area (the viewport), whose
// painting and input go back to the list.
class ListBoxWidget : public QAbstractScrollArea {
public:
    // The viewport does not fill its own background because PaintClient erases it through
    // WM_ERASEBKGND. Strong focus lets both clicks and Tab give the list the keyboard.
    ListBoxWidget(CListBox* pOwner, QWidget* pParent)
        : QAbstractScrollArea(pParent), m_pOwner(pOwner) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFocusPolicy(Qt::StrongFocus);
        viewport()->setAutoFillBackground(false);
        // Dragging the bar writes its value straight into m_nTop. UpdateScrollBar blocks this
        // signal while it sets the bar, so the two never feed each other.
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
            if (m_pOwner != nullptr) {
                m_pOwner->m_nTop = value;
                viewport()->update();
            }
        });
    }

    // After this, events and scroll bar moves no longer touch the owner. DestroyWindow calls it
    // before the window goes.
    void Detach() { m_pOwner = nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (m_pOwner != nullptr) {
            QPainter painter(viewport());
            m_pOwner->PaintClient(painter, event->rect());
        }
    }
    // A left press takes focus and selects the row under the cursor. Other buttons are swallowed.
    void mousePressEvent(QMouseEvent* event) override {
        if (m_pOwner != nullptr && event->button() == Qt::LeftButton) {
            setFocus(Qt::MouseFocusReason);
            m_pOwner->OnItemPressed(event->position().toPoint().y());
        }
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (m_pOwner != nullptr && event->button() == Qt::LeftButton) {
            m_pOwner->OnItemReleased(event->position().toPoint().y());
        }
        event->accept();
    }
    // A double click counts as another press, so the release that follows sends LBN_SELCHANGE
    // again.
    void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }
    // Every key is accepted, even those OnKey ignores, so none travel on to the parent widget.
    void keyPressEvent(QKeyEvent* event) override {
        if (m_pOwner != nullptr) {
            m_pOwner->OnKey(event->key());
        }
        event->accept();
    }
    // Repaints so the ODS_FOCUS state of the selected row appears or disappears with the focus.
    void focusInEvent(QFocusEvent* event) override {
        viewport()->update();
        QAbstractScrollArea::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        viewport()->update();
        QAbstractScrollArea::focusOutEvent(event);
    }

private:
    CListBox* m_pOwner;
};

// ---- creation

BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create(QString(), QString(), dwStyle, rect, pParentWnd, nID);
}

// Detaches the widget first, so no late event or scroll signal calls into a list that is being
// destroyed.
CListBox::~CListBox() {
    CListBox::DestroyWindow();
}

BOOL CListBox::DestroyWindow() {
    if (ListBoxWidget* widget = Widget()) {
        widget->Detach();
    }
    return CWnd::DestroyWindow();
}

// The create structure is unused. Border and scroll bar styles are applied later, when WM_CREATE
// runs StylesChanged.
QWidget* CListBox::CreateWidget(QWidget* pParentWidget, const CREATESTRUCT&) {
    return new ListBoxWidget(this, pParentWidget);
}

ListBoxWidget* CListBox::Widget() const {
    return dynamic_cast<ListBoxWidget*>(m_hWnd);
}

// WS_BORDER gives a plain one-pixel box. WS_VSCROLL keeps the bar always shown rather than
// appearing as needed.
void CListBox::StylesChanged() {
    ListBoxWidget* widget = Widget();
    if (widget == nullptr) {
        return;
    }
    const DWORD style = GetStyle();
    if ((style & WS_BORDER) != 0) {
        widget->setFrameStyle(QFrame::Box | QFrame::Plain);
        widget->setLineWidth(1);
    } else {
        widget->setFrameStyle(QFrame::NoFrame);
    }
    widget->setVerticalScrollBarPolicy((style & WS_VSCROLL) != 0 ? Qt::ScrollBarAlwaysOn
                                                                 : Qt::ScrollBarAlwaysOff);
    UpdateScrollBar();
    widget->viewport()->update();
}

// Asks once for the height of every row (itemID 0), starting from the client width and the font's
// line height. The parent answers, or the list's own MeasureItem does when there is no parent. A
// font 16 pixels high and a parent that changes nothing give m_nItemHeight 16; anything above
// 0xFFFF is capped there.
void CListBox::SendMeasureItem() {
    MEASUREITEMSTRUCT mis;
    mis.CtlType = ODT_LISTBOX;
    mis.CtlID = static_cast<UINT>(GetDlgCtrlID());
    mis.itemID = 0;
    mis.itemWidth = static_cast<UINT>(ClientSizeFor(m_hWnd->size()).width());
    mis.itemHeight = static_cast<UINT>(m_hWnd->fontMetrics().height());
    if (CWnd* pParent = GetParent()) {
        pParent->SendMessage(WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    } else {
        MeasureItem(&mis);
    }
    m_nItemHeight = static_cast<int>(std::min<UINT>(mis.itemHeight, 0xFFFF));
}

// ---- the reflected owner-draw requests

void CListBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) {}
int CListBox::CompareItem(LPCOMPAREITEMSTRUCT) {
    return 0;
}

// The three owner-draw messages are handled here with the result TRUE, or CompareItem's order for
// WM_COMPAREITEM. Every other message goes on to CWnd.
BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    LRESULT result = TRUE;
    switch (message) {
    case WM_DRAWITEM:
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        break;
    case WM_MEASUREITEM:
        MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        break;
    case WM_COMPAREITEM:
        result = CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam));
        break;
    default:
        return CWnd::OnChildNotify(message, wParam, lParam, pResult);
    }
    if (pResult != nullptr) {
        *pResult = result;
    }
    return TRUE;
}

// ---- messages

LRESULT CListBox::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // wParam is read as a signed index, so a WPARAM of -1 becomes -1 and fails the range test.
    const int nIndex = static_cast<int>(static_cast<std::intptr_t>(wParam));
    const bool inRange = nIndex >= 0 && nIndex < static_cast<int>(m_items.size());
    switch (message) {
    case WM_CREATE:
        StylesChanged();
        if (IsOwnerDrawn()) {
            SendMeasureItem();
        }
        return 0;
    // Fills the whole client area, inside the border and beside the bar, with the window colour.
    case WM_ERASEBKGND:
        if (auto* painter = reinterpret_cast<HDC>(wParam);
            painter != nullptr && m_hWnd != nullptr) {
            CDC dc(painter);
            const QSize client = ClientSizeFor(m_hWnd->size());
            dc.FillSolidRect(0, 0, client.width(), client.height(), GetSysColor(COLOR_WINDOW));
        }
        return TRUE;
    case LB_ADDSTRING:
        return InsertItem(lParam);
    // The selection follows its item: it is cleared when the selected item is deleted and moves
    // down one when a lower index is removed. Selection 5 with item 2 deleted becomes 4. The
    // return value is the count left.
    case LB_DELETESTRING:
        if (!inRange) {
            return LB_ERR;
        }
        m_items.erase(m_items.begin() + nIndex);
        if (m_nSelected == nIndex) {
            m_nSelected = -1;
        } else if (m_nSelected > nIndex) {
            --m_nSelected;
        }
        UpdateScrollBar();
        return static_cast<LRESULT>(m_items.size());
    // Emptying also clears the selection and scrolls back to the top.
    case LB_RESETCONTENT:
        m_items.clear();
        m_nSelected = -1;
        m_nTop = 0;
        UpdateScrollBar();
        return 0;
    // An out-of-range index clears the selection and answers LB_ERR.
    case LB_SETCURSEL:
        return SelectItem(nIndex);
    case LB_GETCURSEL:
        return m_nSelected;
    case LB_GETCOUNT:
        return static_cast<LRESULT>(m_items.size());
    // lParam must point to a QString, which receives the text. The return value is the text's
    // length.
    case LB_GETTEXT:
        if (!inRange || lParam == 0) {
            return LB_ERR;
        }
        *reinterpret_cast<QString*>(lParam) = m_items[static_cast<std::size_t>(nIndex)].text;
        return m_items[static_cast<std::size_t>(nIndex)].text.size();
    case LB_GETITEMDATA:
        return inRange ? static_cast<LRESULT>(m_items[static_cast<std::size_t>(nIndex)].data)
                       : LB_ERR;
    case LB_SETITEMDATA:
        if (!inRange) {
            return LB_ERR;
        }
        m_items[static_cast<std::size_t>(nIndex)].data = static_cast<std::uintptr_t>(lParam);
        return TRUE;
    // Only the low 16 bits count, so 0x10000 reads as 0 and is refused with LB_ERR.
    case LB_SETITEMHEIGHT: {
        const int height = LOWORD(static_cast<std::uintptr_t>(lParam));
        if (height == 0) {
            return LB_ERR;
        }
        m_nItemHeight = height;
        UpdateScrollBar();
        return 0;
    }
    case LB_GETITEMHEIGHT:
        return m_nItemHeight;
    case LB_GETTOPINDEX:
        return m_nTop;
    // UpdateScrollBar may lower the new top so that the last page stays full.
    case LB_SETTOPINDEX:
        if (!inRange) {
            return LB_ERR;
        }
        m_nTop = nIndex;
        UpdateScrollBar();
        return 0;
    // Rows are placed relative to the top index, so rows above it get negative coordinates. With
    // height 20 and top 3, item 5 spans 40 to 60.
    case LB_GETITEMRECT: {
        if (!inRange || lParam == 0) {
            return LB_ERR;
        }
        const int height = std::max(1, m_nItemHeight);
        const int top = (nIndex - m_nTop) * height;
        *reinterpret_cast<LPRECT>(lParam) =
            RECT{0, top, ClientSizeFor(m_hWnd->size()).width(), top + height};
        return 0;
    }
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

// With strings, lParam points to the text, and a null lParam gives empty text; otherwise lParam
// itself is stored as the data. Sorted text goes after equal texts, compared without case: "b"
// added to "A", "B", "c" lands at index 2. A selection at or after the new position moves down
// one.
LRESULT CListBox::InsertItem(LPARAM lParam) {
    Item item;
    if (HasStrings()) {
        if (lParam != 0) {
            item.text = *reinterpret_cast<const QString*>(lParam);
        }
    } else {
        item.data = static_cast<std::uintptr_t>(lParam);
    }
    int position = static_cast<int>(m_items.size());
    if ((GetStyle() & LBS_SORT) != 0) {
        position =
            HasStrings()
                ? static_cast<int>(std::upper_bound(m_items.begin(), m_items.end(), item,
                                                    [](const Item& a, const Item& b) {
                                                        return a.text.compare(
                                                                   b.text, Qt::CaseInsensitive) < 0;
                                                    }) -
                                   m_items.begin())
                : SortedPosition(item.data);
    }
    m_items.insert(m_items.begin() + position, item);
    if (m_nSelected >= position) {
        ++m_nSelected;
    }
    UpdateScrollBar();
    return position;
}

// After every item that the new one does not sort before, so equal items keep their order.
int CListBox::SortedPosition(std::uintptr_t data) {
    CWnd* pParent = GetParent();
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        COMPAREITEMSTRUCT cis;
        cis.CtlType = ODT_LISTBOX;
        cis.CtlID = static_cast<UINT>(GetDlgCtrlID());
        cis.hwndItem = m_hWnd;
        cis.itemID1 = -1;
        cis.itemData1 = data;
        cis.itemID2 = static_cast<int>(i);
        cis.itemData2 = m_items[i].data;
        const LRESULT order =
            pParent != nullptr
                ? pParent->SendMessage(WM_COMPAREITEM, cis.CtlID, reinterpret_cast<LPARAM>(&cis))
                : CompareItem(&cis);
        if (order < 0) {
            return static_cast<int>(i);
        }
    }
    return static_cast<int>(m_items.size());
}

// Returns the index, or LB_ERR when the selection was cleared. Either way the rows are repainted.
LRESULT CListBox::SelectItem(int nIndex) {
    const bool inRange = nIndex >= 0 && nIndex < static_cast<int>(m_items.size());
    m_nSelected = inRange ? nIndex : -1;
    if (inRange) {
        ScrollIntoView(nIndex);
    }
    if (m_hWnd != nullptr) {
        Widget()->viewport()->update();
    }
    return inRange ? nIndex : LB_ERR;
}

// Sends nothing without LBS_NOTIFY. The low word of wParam carries the control id, the high word
// the code, and lParam the list's widget.
void CListBox::NotifyParent(UINT nCode) {
    if ((GetStyle() & LBS_NOTIFY) == 0) {
        return;
    }
    if (CWnd* pParent = GetParent()) {
        pParent->SendMessage(
            WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), static_cast<WORD>(nCode)),
            reinterpret_cast<LPARAM>(m_hWnd));
    }
}

// ---- wrappers

int CListBox::GetCount() const {
    return static_cast<int>(m_items.size());
}
int CListBox::GetTopIndex() const {
    return m_nTop;
}

int CListBox::GetCurSel() const {
    return m_nSelected;
}
// One height serves every row, whatever the index.
int CListBox::GetItemHeight(int) const {
    return m_nItemHeight;
}
int CListBox::GetItemRect(int nIndex, LPRECT lpRect) const {
    return static_cast<int>(const_cast<CListBox*>(this)->SendMessage(
        LB_GETITEMRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect)));
}

// ---- the widget's side

bool CListBox::OnWidgetEvent(QEvent* event) {
    // Returning false lets the widget handle the resize itself after WM_SIZE and the scroll bar
    // update.
    if (event->type() == QEvent::Resize) {
        // WM_SIZE carries the client area, inside the border and beside the scroll bar.
        const QSize client = ClientSizeFor(static_cast<QResizeEvent*>(event)->size());
        SendMessage(
            WM_SIZE, SIZE_RESTORED,
            MAKELPARAM(static_cast<WORD>(client.width()), static_cast<WORD>(client.height())));
        UpdateScrollBar();
        return false;
    }
    return CWnd::OnWidgetEvent(event);
}

// Takes away the frame on each side and, with WS_VSCROLL, the bar's hinted width, and never goes
// below zero. A 200×100 window with frame 1 and a 16-pixel bar gives 182×98. Without a widget the
// size is empty.
QSize CListBox::ClientSizeFor(QSize windowSize) const {
    const ListBoxWidget* widget = Widget();
    if (widget == nullptr) {
        return {};
    }
    const int frame = widget->frameWidth();
    const int bar =
        (GetStyle() & WS_VSCROLL) != 0 ? widget->verticalScrollBar()->sizeHint().width() : 0;
    return {std::max(0, windowSize.width() - 2 * frame - bar),
            std::max(0, windowSize.height() - 2 * frame)};
}

// Counts whole rows only and never fewer than one: 98 pixels of 16-pixel rows give 6.
int CListBox::ItemsPerPage() const {
    return std::max(1, ClientSizeFor(m_hWnd->size()).height() / std::max(1, m_nItemHeight));
}

// Clicks below the last item give -1.
int CListBox::ItemAt(int y) const {
    if (y < 0) {
        return -1;
    }
    const int index = m_nTop + y / std::max(1, m_nItemHeight);
    return index < GetCount() ? index : -1;
}

// Scrolls as little as it can. An item above the top becomes the top; an item below the page
// becomes the last visible row. With top 0 and six rows a page, item 9 moves the top to 4.
void CListBox::ScrollIntoView(int nIndex) {
    if (m_hWnd == nullptr) {
        return;
    }
    if (nIndex < m_nTop) {
        m_nTop = nIndex;
    } else if (nIndex >= m_nTop + ItemsPerPage()) {
        m_nTop = nIndex - ItemsPerPage() + 1;
    }
    UpdateScrollBar();
}

// The highest top index leaves a full last page: 10 items with six a page give a range of 0 to 4.
// The signal blocker keeps setValue from writing m_nTop back.
void CListBox::UpdateScrollBar() {
    ListBoxWidget* widget = Widget();
    if (widget == nullptr) {
        return;
    }
    const int last = std::max(0, GetCount() - ItemsPerPage());
    m_nTop = std::clamp(m_nTop, 0, last);
    QScrollBar* bar = widget->verticalScrollBar();
    const QSignalBlocker block(bar);
    bar->setRange(0, last);
    bar->setPageStep(ItemsPerPage());
    bar->setSingleStep(1);
    bar->setValue(m_nTop);
    // LBS_DISABLENOSCROLL: the bar stays, greyed while every item fits.
    bar->setEnabled(last > 0);
    widget->viewport()->update();
}

// Erases through WM_ERASEBKGND first, then draws rows from m_nTop until they pass the bottom,
// including a last row that is only partly visible.
void CListBox::PaintClient(QPainter& painter, const QRect&) {
    painter.save();
    SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(&painter), 0);
    painter.restore();
    if (m_hWnd == nullptr) {
        return;
    }
    const QSize client = ClientSizeFor(m_hWnd->size());
    const int height = std::max(1, m_nItemHeight);
    const bool focused = m_hWnd->hasFocus();
    CWnd* pParent = GetParent();
    // The painter state is saved around each request so a handler's pen or clip does not leak into
    // the next row.
    auto request = [&](DRAWITEMSTRUCT& dis) {
        painter.save();
        if (pParent != nullptr) {
            pParent->SendMessage(WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        } else {
            DrawItem(&dis);
        }
        painter.restore();
    };
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_LISTBOX;
    dis.CtlID = static_cast<UINT>(GetDlgCtrlID());
    dis.hwndItem = m_hWnd;
    dis.hDC = &painter;
    if (m_items.empty() && focused && IsOwnerDrawn()) {
        // The focus on an empty list is drawn as an item -1.
        dis.itemID = -1;
        dis.itemAction = ODA_FOCUS;
        dis.itemState = ODS_FOCUS;
        dis.rcItem = RECT{0, 0, client.width(), height};
        request(dis);
        return;
    }
    for (int k = m_nTop; k < GetCount() && (k - m_nTop) * height < client.height(); ++k) {
        const Item& item = m_items[static_cast<std::size_t>(k)];
        const int top = (k - m_nTop) * height;
        dis.itemID = k;
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState =
            (k == m_nSelected ? ODS_SELECTED : 0) | (focused && k == m_nSelected ? ODS_FOCUS : 0);
        dis.rcItem = RECT{0, top, client.width(), top + height};
        dis.itemData = item.data;
        // Owner-drawn rows are left wholly to the handler. Plain rows get the highlight fill when
        // selected and text inset two pixels each side.
        if (IsOwnerDrawn()) {
            request(dis);
            continue;
        }
        const QRect itemRect(0, top, client.width(), height);
        const QPalette palette = m_hWnd->palette();
        if (k == m_nSelected) {
            painter.fillRect(itemRect, palette.color(QPalette::Highlight));
        }
        painter.setPen(
            palette.color(k == m_nSelected ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(itemRect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         item.text);
    }
}

// Selection happens on the press and notification on the release. A press below the items records
// -1, so its release sends nothing.
void CListBox::OnItemPressed(int y) {
    const int index = ItemAt(y);
    m_nPressed = index;
    if (index >= 0) {
        SelectItem(index);
    }
}

void CListBox::OnItemReleased(int) {
    const bool picked = m_nPressed >= 0;
    m_nPressed = -1;
    if (picked) {
        NotifyParent(LBN_SELCHANGE);
    }
}

// With no selection, Up and Down both give item 0 and PageDown gives the item one page from 0.
// Nothing is sent when the index does not change, as with Up on the first item. Other keys are
// ignored.
void CListBox::OnKey(int key) {
    if (m_items.empty()) {
        return;
    }
    int index = m_nSelected;
    switch (key) {
    case Qt::Key_Up:
        index = std::max(0, index - 1);
        break;
    case Qt::Key_Down:
        index = std::min(GetCount() - 1, index + 1);
        break;
    case Qt::Key_Home:
        index = 0;
        break;
    case Qt::Key_End:
        index = GetCount() - 1;
        break;
    case Qt::Key_PageUp:
        index = std::max(0, index - ItemsPerPage());
        break;
    case Qt::Key_PageDown:
        index = std::min(GetCount() - 1, std::max(0, index) + ItemsPerPage());
        break;
    default:
        return;
    }
    if (index != m_nSelected) {
        SelectItem(index);
        NotifyParent(LBN_SELCHANGE);
    }
}
