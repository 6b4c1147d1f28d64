/*
 * Builds dialogs from templates and runs them modally or modelessly. CreateFromTemplate picks the
 * font and its base units, places and creates the hidden window, creates each template control
 * into m_controls, runs OnInitDialog, and shows a modeless dialog that asks for it. DoModal wraps
 * that in QDialog::exec, and EndDialog leaves exec or hides the window. BindDlgItem, reached from
 * DDX_Control during data exchange, swaps a control in m_controls for a member object's window.
 * The IDOK and IDCANCEL commands, Escape and the close box all pass through OnOK and OnCancel.
 */
#include "CDialog.h"

#include "CButton.h"
#include "CDataExchange.h"
#include "CProgressCtrl.h"
#include "CStatic.h"
#include "CWinApp.h"
#include "CommandIds.h"
#include "DialogTemplates.h"
#include "MulDiv.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <vector>

IMPLEMENT_DYNAMIC(CDialog, CWnd)

// clang-format off
BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND<IDOK, &CDialog::OnOKCommand>(),
    ON_COMMAND<IDCANCEL, &CDialog::OnCancelCommand>(),
END_MESSAGE_MAP()
// clang-format on

namespace {
// The Windows dialog fonts have no Linux file; the desktop's own sans-serif takes their place
// at the template's size.
bool IsWindowsDialogFont(const QString& name) {
    // An empty name also keeps the application's font family.
    return name.isEmpty() || name.compare(u"MS Sans Serif", Qt::CaseInsensitive) == 0 ||
           name.startsWith(u"MS Shell Dlg", Qt::CaseInsensitive);
}

QPoint CentreOf(const QRect& area, const QSize& size) {
    // Centres size in area: a 350 by 200 dialog on a 1920 by 1080 area at (0, 0) starts at (785,
    // 440).
    return {area.x() + (area.width() - size.width()) / 2,
            area.y() + (area.height() - size.height()) / 2};
}
} // namespace

CDialog::CDialog() = default;

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() {
    // The controls first: their widgets are children of the dialog's.
    m_controls.clear();
    // Destroyed here, because the window must go while the object is still a CDialog.
    CWnd::DestroyWindow();
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
    m_nIDTemplate = nIDTemplate;
    m_pParentWnd = pParentWnd;
    m_bModal = false;
    return CreateFromTemplate(pParentWnd);
}

int CDialog::DoModal() {
    m_bModal = true;
    // A window that already exists, or an unknown template, answers -1 without running anything.
    if (!CreateFromTemplate(m_pParentWnd)) {
        return -1;
    }
    auto* dialog = qobject_cast<QDialog*>(m_hWnd);
    // OnInitDialog may already have called EndDialog; exec is then skipped and its result is
    // returned at once.
    if (dialog != nullptr && !m_bEnded) {
        dialog->setModal(true);
        dialog->exec();
    }
    const int result = m_nModalResult;
    // The controls go before the window, as in the destructor, so the dialog object can run again.
    m_controls.clear();
    DestroyWindow();
    m_bModal = false;
    return result;
}

void CDialog::EndDialog(int nResult) {
    m_nModalResult = nResult;
    m_bEnded = true;
    auto* dialog = qobject_cast<QDialog*>(m_hWnd);
    if (m_bModal && dialog != nullptr) {
        // done ends the exec in DoModal with this result; a modeless dialog is only hidden.
        dialog->done(nResult);
    } else {
        ShowWindow(SW_HIDE);
    }
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    // Always TRUE: no exchange here fails.
    return TRUE;
}

void CDialog::MapDialogRect(LPRECT lpRect) const {
    if (lpRect == nullptr) {
        return;
    }
    // Horizontal units are quarters of the base width, vertical ones eighths of the base height:
    // with base units 7 and 16, a template 200 by 100 becomes 350 by 200 pixels.
    lpRect->left = MulDiv(lpRect->left, m_nBaseUnitX, 4);
    lpRect->right = MulDiv(lpRect->right, m_nBaseUnitX, 4);
    lpRect->top = MulDiv(lpRect->top, m_nBaseUnitY, 8);
    lpRect->bottom = MulDiv(lpRect->bottom, m_nBaseUnitY, 8);
}

BOOL CDialog::BindDlgItem(UINT nID, CWnd& rControl) {
    // Only after the dialog window exists, that is from OnInitDialog onwards.
    if (m_pTemplate == nullptr || m_hWnd == nullptr) {
        return FALSE;
    }
    const auto item = std::find_if(m_pTemplate->items.begin(), m_pTemplate->items.end(),
                                   [nID](const DialogItemTemplate& i) { return i.nID == nID; });
    if (item == m_pTemplate->items.end()) {
        return FALSE;
    }
    const auto own = std::find_if(m_controls.begin(), m_controls.end(),
                                  [nID](const auto& c) { return c->GetDlgCtrlID() == int(nID); });
    // The dialog's own control for nID, if any, whose widget the new one will sit below.
    QWidget* below = own != m_controls.end() ? (*own)->GetSafeHwnd() : nullptr;
    // rControl takes the template's text, styles and rectangle, so it looks like the control it
    // replaces.
    const BOOL created = rControl.CreateEx(item->dwExStyle, QString(), item->text,
                                           item->style | WS_CHILD, ItemRect(*item), this, nID);
    if (created && below != nullptr) {
        // Keep the control's place in the stacking (and tab) order.
        rControl.GetSafeHwnd()->stackUnder(below);
    }
    // The old control is dropped only once the new one exists; on failure the dialog keeps its
    // own.
    if (created && own != m_controls.end()) {
        m_controls.erase(own);
    }
    return created;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK() {
    UpdateData(TRUE);
    EndDialog(static_cast<int>(IDOK));
}

void CDialog::OnCancel() {
    EndDialog(static_cast<int>(IDCANCEL));
}

// Looked up again each time, so Create and DoModal see the current template for the id.
BOOL CDialog::CreateFromTemplate(CWnd* pParentWnd) {
    m_pTemplate = DialogTemplates::Find(m_nIDTemplate);
    if (m_pTemplate == nullptr || m_hWnd != nullptr) {
        return FALSE;
    }
    // Reset for each run, so a result from an earlier run never leaks into this one.
    m_bEnded = false;
    m_nModalResult = -1;
    ChooseFont(*m_pTemplate);
    CWnd* pOwner = pParentWnd != nullptr ? pParentWnd : AfxGetMainWnd();
    // An owner with no window yet is dropped; the dialog then becomes a top-level window.
    if (pOwner != nullptr && pOwner->GetSafeHwnd() == nullptr) {
        pOwner = nullptr;
    }

    RECT rect{0, 0, m_pTemplate->cx, m_pTemplate->cy};
    MapDialogRect(&rect);
    const QSize size(rect.right, rect.bottom);
    QPoint origin;
    if ((m_pTemplate->style & DS_CENTER) != 0) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Centred on the visible owner's whole frame, else the primary screen's free area, else on
        // a rectangle of the dialog's own size at (0, 0), which leaves it at (0, 0).
        const QRect area = pOwner != nullptr && pOwner->IsWindowVisible()
                               ? pOwner->GetSafeHwnd()->window()->frameGeometry()
                           : screen != nullptr ? screen->availableGeometry()
                                               : QRect(QPoint(0, 0), size);
        origin = CentreOf(area, size);
    } else {
        // Without DS_CENTER the template position is in dialog units relative to the owner's
        // top-left corner.
        RECT at{m_pTemplate->x, m_pTemplate->y, 0, 0};
        MapDialogRect(&at);
        origin = QPoint(at.left, at.top);
        if (pOwner != nullptr) {
            origin += pOwner->GetSafeHwnd()->mapToGlobal(QPoint(0, 0));
        }
    }
    const RECT windowRect{origin.x(), origin.y(), origin.x() + size.width(),
                          origin.y() + size.height()};
    // Shown only once the controls exist and the dialog is initialised.
    if (!CreateEx(m_pTemplate->dwExStyle, QString(), m_pTemplate->caption,
                  m_pTemplate->style & ~WS_VISIBLE, windowRect, pOwner, 0)) {
        return FALSE;
    }
    CreateControls();
    OnInitDialog();
    // A modal dialog is shown by exec instead.
    if (m_hWnd != nullptr && (m_pTemplate->style & WS_VISIBLE) != 0 && !m_bModal) {
        ShowWindow(SW_SHOW);
    }
    // OnInitDialog may have destroyed the window; that counts as a failed creation.
    return m_hWnd != nullptr ? TRUE : FALSE;
}

void CDialog::ChooseFont(const DialogTemplate& dialogTemplate) {
    m_font = QApplication::font();
    if (!IsWindowsDialogFont(dialogTemplate.fontName)) {
        m_font.setFamily(dialogTemplate.fontName);
    }
    // Sizes below 1 point are raised to 1.
    m_font.setPointSize(std::max(1, dialogTemplate.pointSize));
    // The base units come from this font, so every later MapDialogRect scales with it.
    const BaseUnits units = BaseUnitsOf(m_font);
    m_nBaseUnitX = units.x;
    m_nBaseUnitY = units.y;
}

// Measured once per font and resolution: a dialog made at every load of a file (the loading
// dialog) would otherwise lay out the same 52 letters each time.
CDialog::BaseUnits CDialog::BaseUnitsOf(const QFont& font) {
    struct Measured {
        QFont font;
        qreal dpi;
        BaseUnits units;
    };
    // A program's dialogs use a few fonts; the list is only a bound against a caller that
    // makes a new one each time.
    constexpr std::size_t kMostFonts = 16;
    static std::vector<Measured> measured;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Screens that report different resolutions cache separately; with no screen the resolution
    // reads 0.
    const qreal dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 0;
    for (const Measured& known : measured) {
        if (known.dpi == dpi && known.font == font) {
            return known.units;
        }
    }
    // The base units as the system derives them: the average width of the Latin letters,
    // rounded, and the font's height.
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Twice the average width, plus one, halved: 364 pixels for the 52 letters gives 364 / 26 =
    // 14, then (14 + 1) / 2 = 7. Both units are at least 1.
    const BaseUnits units{std::max(1, (letters / 26 + 1) / 2), std::max(1, metrics.height())};
    // When the bound is reached the whole cache is dropped and measuring starts again.
    if (measured.size() >= kMostFonts) {
        measured.clear();
    }
    measured.push_back({font, dpi, units});
    return units;
}

RECT CDialog::ItemRect(const DialogItemTemplate& item) const {
    RECT rect{item.x, item.y, item.x + item.cx, item.y + item.cy};
    MapDialogRect(&rect);
    return rect;
}

void CDialog::CreateControls() {
    for (const DialogItemTemplate& item : m_pTemplate->items) {
        if (auto control = CreateControl(item)) {
            m_controls.push_back(std::move(control));
        }
    }
}

std::unique_ptr<CWnd> CDialog::CreateControl(const DialogItemTemplate& item) {
    std::unique_ptr<CWnd> control;
    // Class names match regardless of case; an unknown class becomes a plain window.
    if (item.className.compare(u"Button", Qt::CaseInsensitive) == 0) {
        control = std::make_unique<CButton>();
    } else if (item.className.compare(u"Static", Qt::CaseInsensitive) == 0) {
        control = std::make_unique<CStatic>();
    } else if (item.className.compare(u"msctls_progress32", Qt::CaseInsensitive) == 0) {
        control = std::make_unique<CProgressCtrl>();
    } else {
        control = std::make_unique<CWnd>();
    }
    if (!control->CreateEx(item.dwExStyle, QString(), item.text, item.style | WS_CHILD,
                           ItemRect(item), this, item.nID)) {
        // A control that cannot be made is left out; CreateControls then skips it.
        return nullptr;
    }
    if (auto* button = qobject_cast<QPushButton*>(control->GetSafeHwnd())) {
        // Only the template's BS_DEFPUSHBUTTON button answers Enter; without auto-default,
        // focusing another button does not make it the default.
        button->setDefault((item.style & BS_DEFPUSHBUTTON) != 0);
        button->setAutoDefault(false);
    }
    return control;
}

QWidget* CDialog::CreateWidget(QWidget* pParentWidget, const CREATESTRUCT& cs) {
    // CustomizeWindowHint drops the title-bar buttons Qt would otherwise add, so the close box
    // appears only with WS_SYSMENU.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if ((cs.style & WS_SYSMENU) != 0) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    auto* dialog = new QDialog(pParentWidget, flags);
    dialog->setFont(m_font);
    // Negative sizes become 0; the dialog cannot be resized.
    dialog->setFixedSize(std::max(0, cs.cx), std::max(0, cs.cy));
    return dialog;
}

bool CDialog::OnWidgetEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::Close:
        // The close box is the Cancel command, as on the system's dialogs.
        if (!m_bEnded) {
            SendMessage(WM_COMMAND, IDCANCEL, 0);
        }
        // Ignored, so the window never closes by itself: only the Cancel command, through
        // EndDialog, ends the dialog. Once ended, the close box does nothing.
        event->ignore();
        return true;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // Escape is consumed here, so it reaches the dialog only as the Cancel command.
            SendMessage(WM_COMMAND, IDCANCEL, 0);
            return true;
        }
        break;
    default:
        break;
    }
    return CWnd::OnWidgetEvent(event);
}
