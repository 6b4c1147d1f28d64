// The loading dialog and its progress bar: the template it is built from, what Start sets, the
// 64 steps of a load, and the bar answering its messages as the system's bar does.

#include "CDlgLoading.h"
#include "CProgressCtrl.h"
#include "DialogTemplates.h"

#include <QProgressBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(LoadingDialog, IsCreatedHiddenFromItsTemplateWithTheBarInsideItsMargins) {
    CDlgLoading dialog;
    ASSERT_TRUE(dialog.Create(CDlgLoading::IDD));
    QWidget* window = dialog.GetSafeHwnd();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Bo\u00EEte de dialogue"));

    // 331 x 40 dialog units, the bar at 7, 18 and 317 x 15: the same margin left and right.
    RECT size{0, 0, 331, 40};
    dialog.MapDialogRect(&size);
    EXPECT_EQ(window->size(), QSize(size.right, size.bottom));
    ASSERT_NE(dialog.m_progress.GetSafeHwnd(), nullptr);
    EXPECT_EQ(dialog.m_progress.GetDlgCtrlID(), static_cast<int>(IDC_PROGRESS));
    const QRect bar = dialog.m_progress.GetSafeHwnd()->geometry();
    RECT expected{7, 18, 7 + 317, 18 + 15};
    dialog.MapDialogRect(&expected);
    EXPECT_EQ(bar, QRect(expected.left, expected.top, expected.right - expected.left,
                         expected.bottom - expected.top));
    EXPECT_NEAR(bar.left(), window->width() - bar.right() - 1, 1);
    // Dialog units follow the font: a 331-unit dialog is several hundred pixels wide.
    EXPECT_GT(window->width(), 331);
}

TEST(LoadingDialog, StartCaptionsShowsAndResetsTheBarThen64StepsCycleIt) {
    CDlgLoading dialog;
    ASSERT_TRUE(dialog.Create(CDlgLoading::IDD));
    dialog.m_progress.SetPos(40);
    dialog.Start();
    QWidget* window = dialog.GetSafeHwnd();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "QXV-Reader");
    int lower = -1;
    int upper = -1;
    dialog.m_progress.GetRange(lower, upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 63);
    EXPECT_EQ(dialog.m_progress.GetPos(), 0);

    auto* bar = qobject_cast<QProgressBar*>(dialog.m_progress.GetSafeHwnd());
    ASSERT_NE(bar, nullptr);
    for (int step = 1; step <= 63; ++step) {
        dialog.StepIt();
        ASSERT_EQ(dialog.m_progress.GetPos(), step);
    }
    EXPECT_EQ(bar->value(), bar->maximum()) << "63 steps fill the bar";
    dialog.StepIt();
    EXPECT_EQ(dialog.m_progress.GetPos(), 0) << "the 64th step passes the top";

    dialog.ShowWindow(SW_HIDE);
    EXPECT_FALSE(window->isVisible());
}

TEST(LoadingDialog, WithoutAWindowItsCallsDoNothing) {
    CDlgLoading dialog;
    dialog.Start();
    dialog.StepIt();
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
    EXPECT_EQ(dialog.m_progress.GetPos(), 0);
}

TEST(ProgressCtrl, AnswersItsMessagesAsTheSystemBarDoes) {
    CWnd parent;
    ASSERT_TRUE(parent.Create(QString(), QString(), 0, RECT{0, 0, 200, 50}, nullptr, 0));
    CProgressCtrl progress;
    ASSERT_TRUE(progress.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 20}, &parent, 7));

    struct Step {
        const char* what;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT answer; // the previous value, as the bar answers
        int posAfter;
    };
    const Step steps[] = {
        {"new bar runs 0..100", PBM_SETRANGE, 0, MAKELPARAM(10, 20), MAKELPARAM(0, 100), 10},
        {"range answers the old one", PBM_SETRANGE, 0, MAKELPARAM(0, 5), MAKELPARAM(10, 20), 5},
        {"position clamps to the top", PBM_SETPOS, 9, 0, 5, 5},
        {"position answers the old one", PBM_SETPOS, 2, 0, 5, 2},
        {"default step is 10", PBM_SETSTEP, 2, 0, 10, 2},
        {"step", PBM_STEPIT, 0, 0, 2, 4},
        {"past the top starts over", PBM_STEPIT, 0, 0, 4, 0},
        {"delta", PBM_DELTAPOS, 3, 0, 0, 3},
        {"get", PBM_GETPOS, 0, 0, 3, 3},
    };
    auto* bar = qobject_cast<QProgressBar*>(progress.GetSafeHwnd());
    ASSERT_NE(bar, nullptr);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(progress.SendMessage(step.message, step.wParam, step.lParam), step.answer);
        EXPECT_EQ(progress.GetPos(), step.posAfter);
        EXPECT_EQ(bar->value(), step.posAfter);
    }
}

// Dialog units are measured once per font: each dialog still takes its own font's, whichever
// font was measured before it.
TEST(Dialog, EachFontGivesItsOwnDialogUnitsWhateverWasMeasuredFirst) {
    constexpr UINT kSmallId = 0x7E01;
    constexpr UINT kLargeId = 0x7E02;
    for (const auto& [id, points] : {std::pair{kSmallId, 8}, std::pair{kLargeId, 16}}) {
        DialogTemplate dialogTemplate;
        dialogTemplate.style = WS_POPUP | WS_CAPTION;
        dialogTemplate.cx = 200;
        dialogTemplate.cy = 40;
        dialogTemplate.fontName = QStringLiteral("MS Shell Dlg");
        dialogTemplate.pointSize = points;
        DialogTemplates::Add(id, dialogTemplate);
    }
    const auto widthOf = [](UINT id) {
        CDialog dialog(id);
        EXPECT_TRUE(dialog.Create(id));
        return dialog.GetSafeHwnd() != nullptr ? dialog.GetSafeHwnd()->width() : -1;
    };
    const int small = widthOf(kSmallId);
    const int large = widthOf(kLargeId);
    EXPECT_EQ(widthOf(kSmallId), small);
    EXPECT_EQ(widthOf(kLargeId), large);
    // Twice the points, about twice the letters' width.
    EXPECT_GT(large, small * 3 / 2);
}

// The system's bar shows no text, and a bar without text has none to format.
TEST(ProgressCtrl, ItsBarHasNoTextUnlessShown) {
    CWnd parent;
    ASSERT_TRUE(parent.Create(QString(), QString(), 0, RECT{0, 0, 200, 50}, nullptr, 0));
    CProgressCtrl progress;
    ASSERT_TRUE(progress.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 20}, &parent, 7));
    progress.SetPos(50);
    auto* bar = qobject_cast<QProgressBar*>(progress.GetSafeHwnd());
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isTextVisible());
    EXPECT_EQ(bar->text(), QString());
    bar->setTextVisible(true);
    EXPECT_EQ(bar->text(), QStringLiteral("50%"));
}

} // namespace
