// Message maps and private messages: chaining to the base table, default handling, command
// entries, reflection to controls, and sent versus posted delivery.

#include "CButton.h"
#include "CWnd.h"
#include "WindowFixtures.h"

#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using fixtures::ProcessPending;

namespace {

// DefWindowProc reports private messages as offsets from WM_USER, so kUnbound shows in the journal
// as "default 3".
constexpr UINT kFirst = WM_USER + 1;
constexpr UINT kSecond = WM_USER + 2;
constexpr UINT kUnbound = WM_USER + 3;
constexpr UINT kDefaulted = WM_USER + 4;
constexpr UINT kSum = WM_USER + 5;
constexpr UINT kButtonId = 77;

// One journal is shared by every window, which lets tests check the order of handling across
// windows.
std::vector<std::string>& Journal() {
    static std::vector<std::string> journal;
    return journal;
}

class BaseWnd : public CWnd {
public:
    explicit BaseWnd(std::string name) : m_name(std::move(name)) {}

protected:
    LRESULT OnFirst(WPARAM, LPARAM) { return Note("base first"); }
    LRESULT OnSecond(WPARAM, LPARAM) { return Note("base second"); }
    // Notes the private messages and commands that reach the default handling.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Every message ends here with -7, so a test can tell the default result from a handler's
        // 1.
        if (message == WM_COMMAND) {
            Note("default command " + std::to_string(LOWORD(wParam)));
        } else if (message >= WM_USER) {
            Note("default " + std::to_string(message - WM_USER) + " " + std::to_string(wParam) +
                 " " + std::to_string(lParam));
        }
        return -7;
    }
    // Returns 1 so that handlers can pass it on as their own result.
    LRESULT Note(const std::string& what) {
        Journal().push_back(m_name + ": " + what);
        return 1;
    }

    DECLARE_MESSAGE_MAP()

    std::string m_name;
};

class DerivedWnd : public BaseWnd {
public:
    using BaseWnd::BaseWnd;
    // OnFirst stores the pointer carried in lParam, so a posted message can be checked for
    // arriving with its lParam intact.
    const int* m_pReceived = nullptr;

protected:
    LRESULT OnFirst(WPARAM, LPARAM lParam) {
        m_pReceived = reinterpret_cast<const int*>(lParam);
        return Note("derived first");
    }
    LRESULT OnDefaulted(WPARAM, LPARAM) {
        Note("derived defaulted");
        // Runs the default handling with the same wParam and lParam, giving "default 4 5 6" and
        // the result -7.
        return Default();
    }
    // Adds the two parameters without noting anything: 40 and 2 give 42.
    LRESULT OnSum(WPARAM wParam, LPARAM lParam) { return static_cast<LRESULT>(wParam) + lParam; }
    void OnButtonClicked() { Note("clicked"); }
    // Bound by ON_CONTROL to notification 7 from control kButtonId, whereas OnButtonClicked takes
    // only BN_CLICKED.
    void OnButtonOther() { Note("other notification"); }

    DECLARE_MESSAGE_MAP()
};

// An owner-drawn button that draws its own items when its parent leaves them to it.
class SelfDrawnButton : public CButton {
public:
    int m_nDrawn = 0;
    UINT m_lastState = 0;

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override {
        ++m_nDrawn;
        // Records the state so a test can see whether the button was drawn as selected.
        m_lastState = lpDrawItemStruct->itemState;
        CDC dc(lpDrawItemStruct->hDC);
        dc.FillSolidRect(&lpDrawItemStruct->rcItem, RGB(0, 128, 0));
    }
};

class MessageMapTest : public testing::Test {
protected:
    void SetUp() override {
        // Clears entries left by the previous test before the window is shown.
        Journal().clear();
        fixtures::ShowTopLevel(m_window, 200, 100);
    }

    DerivedWnd m_window{"window"};
};

TEST_F(MessageMapTest, DerivedEntriesComeFirstAndTheBaseTableFillsIn) {
    // kFirst is in both tables and the derived entry wins; kSecond is only in the base table;
    // kUnbound is in neither and reaches DefWindowProc with 3 and 4.
    m_window.SendMessage(kFirst);
    m_window.SendMessage(kSecond);
    EXPECT_EQ(m_window.SendMessage(kUnbound, 3, 4), -7);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"window: derived first", "window: base second",
                                                   "window: default 3 3 4"}));
}

TEST_F(MessageMapTest, DefaultRunsTheDefaultHandlingOfTheCurrentMessage) {
    EXPECT_EQ(m_window.SendMessage(kDefaulted, 5, 6), -7);
    EXPECT_EQ(Journal(),
              (std::vector<std::string>{"window: derived defaulted", "window: default 4 5 6"}));
}

TEST_F(MessageMapTest, SendDispatchesAtOnceAndReturnsTheResult) {
    EXPECT_EQ(m_window.SendMessage(kSum, 40, 2), 42);
}

TEST_F(MessageMapTest, PostedMessagesWaitAndArriveInPostOrderAcrossWindows) {
    DerivedWnd other("other");
    ASSERT_TRUE(other.Create(QString(), QString(), WS_CHILD, CRect(0, 0, 10, 10), &m_window, 1));
    // A static gives an address that stays valid until the queued message is handled.
    static const int payload = 1124;
    EXPECT_TRUE(m_window.PostMessage(kSecond));
    EXPECT_TRUE(other.PostMessage(kFirst));
    EXPECT_TRUE(m_window.PostMessage(kFirst, 0, reinterpret_cast<LPARAM>(&payload)));
    // Posted messages are only queued; nothing is handled until ProcessPending runs.
    EXPECT_TRUE(Journal().empty());
    ProcessPending();
    EXPECT_EQ(Journal(), (std::vector<std::string>{"window: base second", "other: derived first",
                                                   "window: derived first"}));
    EXPECT_EQ(m_window.m_pReceived, &payload);
}

TEST_F(MessageMapTest, MessagesPostedToADestroyedWindowAreDropped) {
    {
        DerivedWnd doomed("doomed");
        ASSERT_TRUE(
            doomed.Create(QString(), QString(), WS_CHILD, CRect(0, 0, 10, 10), &m_window, 1));
        // The window is destroyed at the end of this scope, before the queue is processed.
        doomed.PostMessage(kFirst);
    }
    ProcessPending();
    EXPECT_TRUE(Journal().empty());
}

TEST_F(MessageMapTest, CommandEntriesMatchTheNotificationAndTheControl) {
    // MAKEWPARAM puts the control id in the low word and the notification in the high word; id 78
    // matches no entry and reaches the default handling.
    m_window.SendMessage(WM_COMMAND, MAKEWPARAM(kButtonId, BN_CLICKED));
    m_window.SendMessage(WM_COMMAND, MAKEWPARAM(kButtonId, 7));
    m_window.SendMessage(WM_COMMAND, MAKEWPARAM(kButtonId + 1, BN_CLICKED));
    EXPECT_EQ(Journal(), (std::vector<std::string>{"window: clicked", "window: other notification",
                                                   "window: default command 78"}));
}

TEST_F(MessageMapTest, ButtonClickIsSentToTheParentAtOnce) {
    CButton button;
    ASSERT_TRUE(button.Create(QStringLiteral("Go"), WS_CHILD | WS_VISIBLE, CRect(10, 10, 60, 40),
                              &m_window, kButtonId));
    QTest::mouseClick(button.m_hWnd, Qt::LeftButton);
    // A single entry, with no ProcessPending call, shows the click notification was handled during
    // mouseClick itself.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"window: clicked"}));
}

TEST_F(MessageMapTest, OwnerDrawRequestsTheParentLeavesAloneGoBackToTheControl) {
    SelfDrawnButton button;
    ASSERT_TRUE(button.Create(QString(), WS_CHILD | WS_VISIBLE | BS_OWNERDRAW,
                              CRect(10, 10, 40, 40), &m_window, 5));
    // DerivedWnd has no owner-draw entry, so the drawing request goes back to the button's
    // DrawItem.
    ProcessPending();
    EXPECT_GE(button.m_nDrawn, 1);
    EXPECT_EQ(button.m_lastState & ODS_SELECTED, 0u);
    EXPECT_EQ(fixtures::ChildPixels(m_window, button).pixel(15, 15), qRgb(0, 128, 0));

    // The press is held while the pending paint runs, and released afterwards so the button is not
    // left pressed.
    QTest::mousePress(button.m_hWnd, Qt::LeftButton);
    ProcessPending();
    EXPECT_NE(button.m_lastState & ODS_SELECTED, 0u) << "drawn pressed while held down";
    QTest::mouseRelease(button.m_hWnd, Qt::LeftButton);
}

// clang-format off
BEGIN_MESSAGE_MAP(BaseWnd, CWnd)
    ON_MESSAGE<kFirst, &BaseWnd::OnFirst>(),
    ON_MESSAGE<kSecond, &BaseWnd::OnSecond>(),
END_MESSAGE_MAP();
// clang-format on

// clang-format off
BEGIN_MESSAGE_MAP(DerivedWnd, BaseWnd)
    ON_MESSAGE<kFirst, &DerivedWnd::OnFirst>(),
    ON_MESSAGE<kDefaulted, &DerivedWnd::OnDefaulted>(),
    ON_MESSAGE<kSum, &DerivedWnd::OnSum>(),
    ON_BN_CLICKED<kButtonId, &DerivedWnd::OnButtonClicked>(),
    ON_CONTROL<7, kButtonId, &DerivedWnd::OnButtonOther>(),
END_MESSAGE_MAP();
// clang-format on

} // namespace
