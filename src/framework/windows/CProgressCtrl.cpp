#include "CProgressCtrl.h"

#include "WindowSystemPump.h"

#include <QElapsedTimer>
#include <QProgressBar>

#include <algorithm>

IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)

// clang-format off
BEGIN_MESSAGE_MAP(CProgressCtrl, CWnd)
    ON_MESSAGE<PBM_SETRANGE, &CProgressCtrl::OnSetRange>(),
    ON_MESSAGE<PBM_SETRANGE32, &CProgressCtrl::OnSetRange32>(),
    ON_MESSAGE<PBM_GETRANGE, &CProgressCtrl::OnGetRange>(),
    ON_MESSAGE<PBM_SETPOS, &CProgressCtrl::OnSetPos>(),
    ON_MESSAGE<PBM_DELTAPOS, &CProgressCtrl::OnDeltaPos>(),
    ON_MESSAGE<PBM_SETSTEP, &CProgressCtrl::OnSetStep>(),
    ON_MESSAGE<PBM_STEPIT, &CProgressCtrl::OnStepIt>(),
    ON_MESSAGE<PBM_GETPOS, &CProgressCtrl::OnGetPos>(),
END_MESSAGE_MAP()
// clang-format on

BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create(QString(), QString(), dwStyle, rect, pParentWnd, nID);
}

namespace {
// The system's bar shows no text. QProgressBar still formats its percentage text whenever its
// value changes, to decide whether it must repaint, which is most of what a step costs; a bar
// with its text hidden has none to format.
class TextlessProgressBar : public QProgressBar {
public:
    using QProgressBar::QProgressBar;
    QString text() const override { return isTextVisible() ? QProgressBar::text() : QString(); }

    // Whether the bar was drawn less than `ms` ago, however it came to be drawn (its window
    // shown or uncovered, or a step).
    bool DrawnWithin(int ms) const { return m_drawn.isValid() && m_drawn.elapsed() < ms; }

protected:
    void paintEvent(QPaintEvent* event) override {
        m_drawn.start();
        QProgressBar::paintEvent(event);
    }

private:
    QElapsedTimer m_drawn; // invalid until the bar is first drawn
};
} // namespace

QWidget* CProgressCtrl::CreateWidget(QWidget* pParentWidget, const CREATESTRUCT&) {
    auto* bar = new TextlessProgressBar(pParentWidget);
    // The system's bar shows no percentage text.
    bar->setTextVisible(false);
    bar->setRange(m_nLower, m_nUpper);
    bar->setValue(m_nPos);
    return bar;
}

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const {
    nLower = m_nLower;
    nUpper = m_nUpper;
}

int CProgressCtrl::SetPos(int nPos) {
    return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(nPos), 0));
}

int CProgressCtrl::GetPos() const {
    return static_cast<int>(const_cast<CProgressCtrl*>(this)->SendMessage(PBM_GETPOS, 0, 0));
}

// Both answer the old range, packed as PBM_SETRANGE packs the new one.
LRESULT CProgressCtrl::OnSetRange(WPARAM, LPARAM lParam) {
    const auto lower = static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam)));
    const auto upper = static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lParam)));
    return OnSetRange32(static_cast<WPARAM>(static_cast<LPARAM>(lower)), upper);
}

LRESULT CProgressCtrl::OnSetRange32(WPARAM wParam, LPARAM lParam) {
    const LRESULT previous = MAKELPARAM(static_cast<WORD>(m_nLower), static_cast<WORD>(m_nUpper));
    m_nLower = static_cast<int>(wParam);
    m_nUpper = static_cast<int>(lParam);
    // An inverted or empty range is stored as given; the position stays inside it when it
    // has room.
    if (m_nLower <= m_nUpper) {
        m_nPos = std::clamp(m_nPos, m_nLower, m_nUpper);
    }
    ShowState();
    return previous;
}

LRESULT CProgressCtrl::OnGetRange(WPARAM wParam, LPARAM) {
    return wParam != 0 ? m_nLower : m_nUpper;
}

LRESULT CProgressCtrl::OnSetPos(WPARAM wParam, LPARAM) {
    return MoveTo(static_cast<int>(wParam));
}

LRESULT CProgressCtrl::OnDeltaPos(WPARAM wParam, LPARAM) {
    return MoveTo(m_nPos + static_cast<int>(wParam));
}

LRESULT CProgressCtrl::OnSetStep(WPARAM wParam, LPARAM) {
    const int previous = m_nStep;
    m_nStep = static_cast<int>(wParam);
    return previous;
}

// Stepping past the top starts over from the bottom of the range (and stepping below the
// bottom, with a negative step, from the top), so a bar stepped once per item of a list as
// long as its range keeps cycling instead of sticking.
LRESULT CProgressCtrl::OnStepIt(WPARAM, LPARAM) {
    const int previous = m_nPos;
    const long long next = static_cast<long long>(m_nPos) + m_nStep;
    if (next > m_nUpper) {
        m_nPos = m_nLower;
    } else if (next < m_nLower) {
        m_nPos = m_nUpper;
    } else {
        m_nPos = static_cast<int>(next);
    }
    ShowState();
    return previous;
}

LRESULT CProgressCtrl::OnGetPos(WPARAM, LPARAM) {
    return m_nPos;
}

int CProgressCtrl::MoveTo(int nPos) {
    const int previous = m_nPos;
    m_nPos = m_nLower <= m_nUpper ? std::clamp(nPos, m_nLower, m_nUpper) : nPos;
    ShowState();
    return previous;
}

// The system's bar repaints itself at once, so it moves even while the program is too busy to
// paint anything else. QProgressBar repaints itself at once when its look changes; the window
// system only has to have the bar's window on screen. Drawing costs far more than a step of a
// quick load, so between two refreshes of the screen the bar only takes its new state and asks
// for a paint, which the next drawing (or the event loop) does.
void CProgressCtrl::ShowState() {
    auto* bar = qobject_cast<QProgressBar*>(m_hWnd);
    if (bar == nullptr) {
        return;
    }
    const bool bAtAnEnd = m_nPos == m_nLower || m_nPos == m_nUpper;
    const auto* textless = dynamic_cast<const TextlessProgressBar*>(bar);
    const bool bDrawnLately =
        textless != nullptr && textless->DrawnWithin(WindowSystemPump::kRefreshIntervalMs);
    const bool bDrawNow = !bar->isVisible() || bAtAnEnd || !bDrawnLately;
    if (bar->isVisible() && bDrawNow) {
        WindowSystemPump::RunIfDue(bar);
    }
    if (!bDrawNow) {
        bar->setUpdatesEnabled(false); // the value changes without a paint
    }
    bar->setRange(std::min(m_nLower, m_nUpper), std::max(m_nLower, m_nUpper));
    bar->setValue(m_nPos);
    if (!bDrawNow) {
        bar->setUpdatesEnabled(true); // and asks for one
    }
}
