// Window basics: creation, visibility, geometry, stacking, family, text, painting order and
// the mouse messages a window receives.

#include "CWnd.h"
#include "CButton.h"
#include "CEdit.h"
#include "CPaintDC.h"
#include "WindowClassRegistry.h"
#include "WindowFixtures.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using fixtures::ProcessPending;

namespace {

// One entry per handled message, tagged with the window's name so a test can pick out one window
// from the shared log.
struct Logged {
    std::string window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Keeps the log's order, which lets tests compare exact message sequences.
std::vector<UINT> MessagesOf(const std::vector<Logged>& log, const std::string& window) {
    std::vector<UINT> messages;
    for (const Logged& entry : log) {
        if (entry.window == window) {
            messages.push_back(entry.message);
        }
    }
    return messages;
}

// A window that logs its messages; it erases in red and paints a blue square.
class ProbeWnd : public CWnd {
public:
    // The log is not owned and must outlive the window, since messages are logged up to its
    // destruction.
    ProbeWnd(std::string name, std::vector<Logged>* log) : m_name(std::move(name)), m_log(log) {}

    // When set, OnCreate returns -1, which makes Create fail.
    bool m_bFailCreate = false;
    // A copy of the creation parameters as seen in WM_CREATE.
    CREATESTRUCT m_created;
    bool m_bPaintHadDC = false;
    int m_nStyleChanges = 0;

protected:
    // WM_CREATE is logged before the decision, so a refused creation still appears in the log.
    int OnCreate(LPCREATESTRUCT lpCreateStruct) {
        Log(WM_CREATE, 0, 0);
        m_created = *lpCreateStruct;
        return m_bFailCreate ? -1 : CWnd::OnCreate(lpCreateStruct);
    }
    // cx and cy are packed into the low and high words, as in a WM_SIZE lParam. For example, 70 x
    // 40 becomes MAKELPARAM(70, 40).
    void OnSize(UINT nType, int cx, int cy) {
        Log(WM_SIZE, nType, MAKELPARAM(static_cast<WORD>(cx), static_cast<WORD>(cy)));
    }
    // Fills the whole client area red and returns TRUE to report the background as erased. Tests
    // use the red to tell erased pixels from painted ones.
    BOOL OnEraseBkgnd(CDC* pDC) {
        Log(WM_ERASEBKGND, 0, 0);
        CRect rect;
        GetClientRect(&rect);
        pDC->FillSolidRect(&rect, RGB(255, 0, 0));
        return TRUE;
    }
    // Paints a 10 x 10 blue square at the top left over the red. m_bPaintHadDC records whether the
    // CPaintDC obtained a device context.
    void OnPaint() {
        Log(WM_PAINT, 0, 0);
        CPaintDC dc(this);
        m_bPaintHadDC = dc.GetSafeHdc() != nullptr;
        dc.FillSolidRect(0, 0, 10, 10, RGB(0, 0, 255));
    }
    void OnLButtonDown(UINT nFlags, CPoint point) { LogMouse(WM_LBUTTONDOWN, nFlags, point); }
    void OnLButtonUp(UINT nFlags, CPoint point) { LogMouse(WM_LBUTTONUP, nFlags, point); }
    void OnLButtonDblClk(UINT nFlags, CPoint point) { LogMouse(WM_LBUTTONDBLCLK, nFlags, point); }
    // Counted so a test can check that only style calls that changed something notify the window.
    void StylesChanged() override { ++m_nStyleChanges; }

    // Pairs with BEGIN_MESSAGE_MAP at the end of the file; a handler missing from that map never
    // runs and logs nothing.
    DECLARE_MESSAGE_MAP()

private:
    void Log(UINT message, WPARAM wParam, LPARAM lParam) {
        m_log->push_back({m_name, message, wParam, lParam});
    }
    // Coordinates are cut to 16-bit words, so negative positions would wrap.
    void LogMouse(UINT message, UINT nFlags, CPoint point) {
        Log(message, nFlags, MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
    }

    std::string m_name;
    std::vector<Logged>* m_log;
};

// The default child style: visible at creation and clipped against its siblings.
constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;

// m_log is declared before m_top, so it is built first and destroyed after m_top, keeping the log
// pointer valid while the top window is torn down.
class CWndTest : public testing::Test {
protected:
    // Every test starts with a shown 300 x 200 top-level window that serves as the parent.
    void SetUp() override { fixtures::ShowTopLevel(m_top, 300, 200); }

    // A child at (x, y) of that size.
    bool CreateChild(CWnd& child, int x, int y, int width, int height, UINT id,
                     DWORD style = kChildStyle, const QString& className = QString()) {
        // Converts position and size to corners: (10, 20, 100, 50) becomes CRect(10, 20, 110, 70).
        // An empty class name takes the default window class.
        return child.Create(className, QString(), style, CRect(x, y, x + width, y + height), &m_top,
                            id);
    }

    std::vector<Logged> m_log;
    ProbeWnd m_top{"top", &m_log};
};

// Creation sends WM_CREATE before the first WM_SIZE and registers the ID with the parent, so
// GetDlgItem finds the child. The client rectangle starts at the origin with the requested size.
TEST_F(CWndTest, CreationSendsCreateThenSizeAndJoinsTheParent) {
    ProbeWnd child("child", &m_log);
    ASSERT_TRUE(CreateChild(child, 10, 20, 100, 50, 1234));
    ASSERT_NE(child.m_hWnd, nullptr);

    const std::vector<UINT> messages = MessagesOf(m_log, "child");
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[0], WM_CREATE);
    EXPECT_EQ(messages[1], WM_SIZE);
    EXPECT_EQ(child.m_created.nID, 1234u);
    EXPECT_EQ(child.m_created.style, kChildStyle);
    EXPECT_EQ(child.m_created.cx, 100);

    EXPECT_EQ(child.GetDlgCtrlID(), 1234);
    EXPECT_EQ(child.GetParent(), &m_top);
    EXPECT_EQ(m_top.GetDlgItem(1234), &child);
    EXPECT_EQ(m_top.GetDlgItem(999), nullptr);
    EXPECT_EQ(CWnd::FromHandle(child.m_hWnd), &child);
    EXPECT_TRUE(child.IsWindowVisible());

    CRect client;
    child.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 100, 50));
}

// Four failures: a child style without a parent, an unregistered class, OnCreate returning -1 (the
// handle stays null and the parent does not list the ID), and a second Create on a live window,
// which keeps the first ID.
TEST_F(CWndTest, CreationFailsCleanly) {
    ProbeWnd orphan("orphan", &m_log);
    EXPECT_FALSE(orphan.Create(QString(), QString(), kChildStyle, CRect(0, 0, 5, 5), nullptr, 1))
        << "a child window needs a parent";

    ProbeWnd unknownClass("unknown", &m_log);
    EXPECT_FALSE(CreateChild(unknownClass, 0, 0, 5, 5, 2, kChildStyle, "NoSuchClass"));

    ProbeWnd refusing("refusing", &m_log);
    refusing.m_bFailCreate = true;
    EXPECT_FALSE(CreateChild(refusing, 0, 0, 5, 5, 3));
    EXPECT_EQ(refusing.m_hWnd, nullptr);
    EXPECT_EQ(m_top.GetDlgItem(3), nullptr);

    ProbeWnd twice("twice", &m_log);
    ASSERT_TRUE(CreateChild(twice, 0, 0, 5, 5, 4));
    EXPECT_FALSE(CreateChild(twice, 0, 0, 5, 5, 5));
    EXPECT_EQ(twice.GetDlgCtrlID(), 4);
}

// ShowWindow returns the previous visibility: hiding a visible child returns TRUE, and showing the
// hidden one returns FALSE.
TEST_F(CWndTest, ShowWindowAndVisibility) {
    ProbeWnd child("child", &m_log);
    ASSERT_TRUE(CreateChild(child, 0, 0, 20, 20, 1));
    EXPECT_TRUE(child.ShowWindow(SW_HIDE));
    EXPECT_FALSE(child.IsWindowVisible());
    EXPECT_FALSE(child.ShowWindow(SW_SHOW));
    EXPECT_TRUE(child.IsWindowVisible());

    m_top.ShowWindow(SW_HIDE);
    EXPECT_FALSE(child.IsWindowVisible()) << "a window is visible only with its ancestors";
    m_top.ShowWindow(SW_SHOW);
    EXPECT_TRUE(child.IsWindowVisible());
}

// The child is created without WS_VISIBLE, yet MoveWindow logs WM_SIZE before returning. A move
// that keeps the size logs nothing, and a negative size becomes an empty client area.
TEST_F(CWndTest, MoveWindowSendsSizeAtOnceEvenWhenHidden) {
    ProbeWnd child("child", &m_log);
    ASSERT_TRUE(CreateChild(child, 0, 0, 20, 20, 1, WS_CHILD));
    m_log.clear();
    child.MoveWindow(5, 6, 70, 40);
    ASSERT_EQ(m_log.size(), 1u);
    EXPECT_EQ(m_log[0].message, static_cast<UINT>(WM_SIZE));
    EXPECT_EQ(m_log[0].lParam, MAKELPARAM(70, 40));

    child.MoveWindow(9, 9, 70, 40); // moved, same size
    EXPECT_EQ(m_log.size(), 1u);
    child.MoveWindow(0, 0, -5, -5);
    CRect client;
    child.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 0, 0));
}

// Trace: the window rectangle in parent client coordinates is (10, 20, 110, 70). Its top-left
// corner, taken to the screen and back into the child, lands on (0, 0).
TEST_F(CWndTest, WindowRectangleConvertsToTheParentsClientCoordinates) {
    CWnd child;
    ASSERT_TRUE(CreateChild(child, 10, 20, 100, 50, 1));
    CRect rect;
    child.GetWindowRect(&rect);
    m_top.ScreenToClient(&rect);
    EXPECT_EQ(rect, CRect(10, 20, 110, 70));
    POINT point{rect.left, rect.top};
    m_top.ClientToScreen(&point);
    child.ScreenToClient(&point);
    EXPECT_EQ(point.x, 0);
    EXPECT_EQ(point.y, 0);
}

struct WindowPosCase {
    const char* name;
    UINT flags;
    QRect expectedGeometry;
    bool expectVisible;
};

class SetWindowPosTest : public CWndTest, public testing::WithParamInterface<WindowPosCase> {};

// The call asks for position (50, 60) and size 70 x 80, and the flags choose which parts apply.
// The result is read from the widget's own geometry.
TEST_P(SetWindowPosTest, HonoursItsFlags) {
    CWnd child;
    ASSERT_TRUE(CreateChild(child, 10, 10, 40, 30, 1));
    EXPECT_TRUE(child.SetWindowPos(nullptr, 50, 60, 70, 80, GetParam().flags));
    EXPECT_EQ(child.m_hWnd->geometry(), GetParam().expectedGeometry);
    EXPECT_EQ(child.IsWindowVisible() != FALSE, GetParam().expectVisible);
}

// Trace: NoMove keeps (10, 10) but takes 70 x 80, NoSize moves to (50, 60) but keeps 40 x 30, and
// Hide keeps both and hides the child.
INSTANTIATE_TEST_SUITE_P(
    Flags, SetWindowPosTest,
    testing::Values(WindowPosCase{"MoveAndSize", SWP_NOZORDER, QRect(50, 60, 70, 80), true},
                    WindowPosCase{"NoMove", SWP_NOZORDER | SWP_NOMOVE, QRect(10, 10, 70, 80), true},
                    WindowPosCase{"NoSize", SWP_NOZORDER | SWP_NOSIZE, QRect(50, 60, 40, 30), true},
                    WindowPosCase{"Hide", SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW,
                                  QRect(10, 10, 40, 30), false}),
    [](const testing::TestParamInfo<WindowPosCase>& info) { return std::string(info.param.name); });

// The later-created child stacks on top, so childAt returns the topmost widget at the shared
// point. BringWindowToTop, wndTop and wndBottom each reorder the two, while SWP_NOZORDER leaves
// the order alone.
TEST_F(CWndTest, StackingFollowsBringWindowToTopAndInsertAfter) {
    CWnd lower;
    CWnd upper;
    ASSERT_TRUE(CreateChild(lower, 0, 0, 50, 50, 1));
    ASSERT_TRUE(CreateChild(upper, 0, 0, 50, 50, 2));
    const QPoint overlap(25, 25);
    EXPECT_EQ(m_top.m_hWnd->childAt(overlap), upper.m_hWnd);

    lower.BringWindowToTop();
    EXPECT_EQ(m_top.m_hWnd->childAt(overlap), lower.m_hWnd);

    upper.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(m_top.m_hWnd->childAt(overlap), upper.m_hWnd);
    upper.SetWindowPos(&CWnd::wndBottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(m_top.m_hWnd->childAt(overlap), lower.m_hWnd);
    lower.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(m_top.m_hWnd->childAt(overlap), lower.m_hWnd);
}

// A button's window text becomes the widget's label, and the top window's text becomes its title.
// ModifyStyleEx returns FALSE when no bit changes, so m_nStyleChanges is 2: one from the extended
// style and one from ModifyStyle.
TEST_F(CWndTest, WindowTextAndStyles) {
    ProbeWnd child("child", &m_log);
    ASSERT_TRUE(CreateChild(child, 0, 0, 20, 20, 1));
    child.SetWindowText(QStringLiteral("Quadrant 3"));
    QString text;
    child.GetWindowText(text);
    EXPECT_EQ(text, QStringLiteral("Quadrant 3"));

    m_top.SetWindowText(QStringLiteral("QXV-Reader"));
    EXPECT_EQ(m_top.m_hWnd->windowTitle(), QStringLiteral("QXV-Reader"));

    CButton button;
    ASSERT_TRUE(button.Create(QStringLiteral("OK"), kChildStyle, CRect(0, 0, 40, 20), &m_top, 2));
    EXPECT_EQ(qobject_cast<QAbstractButton*>(button.m_hWnd)->text(), QStringLiteral("OK"));

    EXPECT_TRUE(child.ModifyStyleEx(0, WS_EX_CLIENTEDGE));
    EXPECT_EQ(child.GetExStyle(), WS_EX_CLIENTEDGE);
    EXPECT_FALSE(child.ModifyStyleEx(0, WS_EX_CLIENTEDGE)) << "nothing changed";
    EXPECT_TRUE(child.ModifyStyle(WS_VISIBLE, 0));
    EXPECT_EQ(child.m_nStyleChanges, 2);
}

// A new window text replaces whatever the box holds, typing and its undo history included,
// even when the box already looks empty.
struct EditTextCase {
    const char* name;
    const char* typed;     // typed into the box first
    bool backspaceAfter;   // then everything typed is erased again
    const char* setText;   // then given as the window text
    const char* shownText; // what the box then holds
};

class EditTextTest : public CWndTest, public testing::WithParamInterface<EditTextCase> {};

// The precondition checks that typing leaves undo history even when everything is erased again.
// SetWindowText must then clear both the history and the modified flag. The text reads back with
// "\r\n" while the box holds "\n", so line breaks are converted in both directions.
TEST_P(EditTextTest, ReplacesTheBoxAndItsHistory) {
    const EditTextCase& c = GetParam();
    CEdit edit;
    ASSERT_TRUE(edit.Create(kChildStyle | ES_MULTILINE, CRect(0, 0, 120, 60), &m_top, 3));
    auto* box = qobject_cast<QPlainTextEdit*>(edit.m_hWnd);
    ASSERT_NE(box, nullptr);
    QTest::keyClicks(box, QString::fromUtf8(c.typed));
    if (c.backspaceAfter) {
        // One Backspace per typed byte, which erases everything only for single-byte characters
        // such as the ASCII used here.
        for (std::size_t i = 0; c.typed[i] != '\0'; ++i) {
            QTest::keyClick(box, Qt::Key_Backspace);
        }
    }
    ASSERT_EQ(box->document()->isUndoAvailable(), c.typed[0] != '\0');

    edit.SetWindowText(QString::fromUtf8(c.setText));
    EXPECT_EQ(box->toPlainText(), QString::fromUtf8(c.shownText));
    EXPECT_FALSE(box->document()->isUndoAvailable());
    EXPECT_FALSE(box->document()->isModified());
    QString text;
    edit.GetWindowText(text);
    EXPECT_EQ(text, QString::fromUtf8(c.setText));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EditTextTest,
    testing::Values(EditTextCase{"EmptyOverEmpty", "", false, "", ""},
                    EditTextCase{"EmptyOverTyped", "abc", false, "", ""},
                    EditTextCase{"EmptyOverTypedThenErased", "xy", true, "", ""},
                    EditTextCase{"LinesOverTyped", "abc", false, "a\r\nb", "a\nb"},
                    EditTextCase{"LinesOverTypedThenErased", "x", true, "a\r\nb", "a\nb"}),
    [](const testing::TestParamInfo<EditTextCase>& info) { return std::string(info.param.name); });

// Trace of erase rules: the first paint after creation, Invalidate(TRUE), then a non-erasing
// InvalidateRect that paints only. A hidden child shown again is erased although its pending
// invalidation did not ask for it, and so is a resize. The pixels show paint over erase: (5, 5)
// lies in the blue square and (30, 30) only in the red.
TEST_F(CWndTest, PaintErasesFirstOnlyWhenAskedOrWhenTheSystemPaints) {
    ProbeWnd child("child", &m_log);
    ASSERT_TRUE(CreateChild(child, 10, 10, 40, 40, 1));
    ProcessPending();
    EXPECT_EQ(MessagesOf(m_log, "child").back(), static_cast<UINT>(WM_PAINT));
    EXPECT_TRUE(child.m_bPaintHadDC);

    m_log.clear();
    child.Invalidate(TRUE);
    ProcessPending();
    EXPECT_EQ(MessagesOf(m_log, "child"), (std::vector<UINT>{WM_ERASEBKGND, WM_PAINT}));

    m_log.clear();
    child.InvalidateRect(nullptr, FALSE);
    ProcessPending();
    EXPECT_EQ(MessagesOf(m_log, "child"), (std::vector<UINT>{WM_PAINT}));

    child.ShowWindow(SW_HIDE);
    child.InvalidateRect(nullptr, FALSE);
    m_log.clear();
    child.ShowWindow(SW_SHOW); // appearing: the system erases
    ProcessPending();
    EXPECT_EQ(MessagesOf(m_log, "child"), (std::vector<UINT>{WM_ERASEBKGND, WM_PAINT}));

    m_log.clear();
    child.MoveWindow(10, 10, 60, 60); // newly exposed area: the system erases
    ProcessPending();
    const std::vector<UINT> afterResize = MessagesOf(m_log, "child");
    // Only the last two messages are compared, since WM_SIZE and possibly other messages are
    // logged earlier in the resize.
    EXPECT_EQ(std::vector<UINT>(afterResize.end() - 2, afterResize.end()),
              (std::vector<UINT>{WM_ERASEBKGND, WM_PAINT}));

    const QImage pixels = fixtures::ChildPixels(m_top, child);
    EXPECT_EQ(pixels.pixel(5, 5), qRgb(0, 0, 255));
    EXPECT_EQ(pixels.pixel(30, 30), qRgb(255, 0, 0));
}

// A click at child point (7, 9) logs down then up. The down carries MK_LBUTTON in wParam and the
// up carries the point in lParam, and the parent logs nothing.
TEST_F(CWndTest, ClicksArriveAsButtonMessagesAndStayWithTheWindow) {
    ProbeWnd child("child", &m_log);
    ASSERT_TRUE(CreateChild(child, 10, 10, 40, 40, 1));
    m_log.clear();
    QTest::mouseClick(child.m_hWnd, Qt::LeftButton, Qt::NoModifier, QPoint(7, 9));
    EXPECT_EQ(MessagesOf(m_log, "child"), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    EXPECT_EQ(m_log.front().wParam, static_cast<WPARAM>(MK_LBUTTON));
    EXPECT_EQ(m_log.back().lParam, MAKELPARAM(7, 9));
    EXPECT_TRUE(MessagesOf(m_log, "top").empty()) << "a click never reaches the parent";
}

struct DoubleClickCase {
    const char* name;
    UINT classStyle;
    std::vector<UINT> expected;
};

class DoubleClickTest : public CWndTest, public testing::WithParamInterface<DoubleClickCase> {};

TEST_P(DoubleClickTest, ArrivesAsTheClassAllows) {
    // The class name includes the style, so each parameter registers its own class, for example
    // "DoubleClickTest0" for style 0.
    const QString className = QStringLiteral("DoubleClickTest%1").arg(GetParam().classStyle);
    const WNDCLASS wndClass{GetParam().classStyle, className};
    AfxRegisterClass(&wndClass);
    ProbeWnd child("child", &m_log);
    ASSERT_TRUE(CreateChild(child, 10, 10, 40, 40, 1, kChildStyle, className));
    m_log.clear();
    // The double click goes to the top window at (30, 30), which falls inside the child at (10,
    // 10, 50, 50). Without CS_DBLCLKS, the second press arrives as a plain button-down.
    QTest::mouseDClick(fixtures::WindowHandle(m_top), Qt::LeftButton, Qt::NoModifier,
                       QPoint(30, 30));
    EXPECT_EQ(MessagesOf(m_log, "child"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, DoubleClickTest,
    testing::Values(DoubleClickCase{"WithDoubleClicks",
                                    CS_DBLCLKS,
                                    {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
                    DoubleClickCase{"WithoutDoubleClicks",
                                    0,
                                    {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}}),
    [](const testing::TestParamInfo<DoubleClickCase>& info) {
        return std::string(info.param.name);
    });

// Deleting the parent's widget directly also destroys the grandchild's widget, and both objects
// see a null handle. Calls through a dead handle then fail: PostMessage returns FALSE and
// SendMessage returns 0.
TEST_F(CWndTest, HandleBecomesNullWhenQtDestroysTheWidget) {
    auto parent = std::make_unique<CWnd>();
    ASSERT_TRUE(CreateChild(*parent, 0, 0, 50, 50, 1));
    CWnd grandChild;
    ASSERT_TRUE(
        grandChild.Create(QString(), QString(), kChildStyle, CRect(0, 0, 10, 10), parent.get(), 2));
    delete parent->m_hWnd;
    EXPECT_EQ(parent->m_hWnd, nullptr);
    EXPECT_EQ(grandChild.m_hWnd, nullptr);
    EXPECT_FALSE(grandChild.PostMessage(WM_USER));
    EXPECT_EQ(grandChild.SendMessage(WM_USER), 0);
    EXPECT_FALSE(grandChild.IsWindowVisible());
    EXPECT_EQ(grandChild.GetParent(), nullptr);
}

// Destroying a CWnd object deletes its widget with all child widgets. The child object outside the
// scope is left with a null handle, and the top window no longer finds ID 1.
TEST_F(CWndTest, DestroyingTheObjectDestroysItsWidgetAndChildren) {
    QPointer<QWidget> widget;
    CWnd child;
    {
        CWnd parent;
        ASSERT_TRUE(CreateChild(parent, 0, 0, 50, 50, 1));
        ASSERT_TRUE(
            child.Create(QString(), QString(), kChildStyle, CRect(0, 0, 10, 10), &parent, 2));
        widget = parent.m_hWnd;
    }
    EXPECT_TRUE(widget.isNull());
    EXPECT_EQ(child.m_hWnd, nullptr);
    EXPECT_EQ(m_top.GetDlgItem(1), nullptr);
}

// clang-format off
BEGIN_MESSAGE_MAP(ProbeWnd, CWnd)
    ON_WM_CREATE<&ProbeWnd::OnCreate>(),
    ON_WM_SIZE<&ProbeWnd::OnSize>(),
    ON_WM_ERASEBKGND<&ProbeWnd::OnEraseBkgnd>(),
    ON_WM_PAINT<&ProbeWnd::OnPaint>(),
    ON_WM_LBUTTONDOWN<&ProbeWnd::OnLButtonDown>(),
    ON_WM_LBUTTONUP<&ProbeWnd::OnLButtonUp>(),
    ON_WM_LBUTTONDBLCLK<&ProbeWnd::OnLButtonDblClk>(),
END_MESSAGE_MAP();
// clang-format on

} // namespace
