#include "ViewHarness.h"

#include "TileMessages.h"
#include "WindowFixtures.h"

#include <QAbstractScrollArea>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>
#include <stdexcept>

namespace viewtest {

Bytes Png(int width, int height, const QColor& color) {
    const QByteArray data = fixtures::Encode(fixtures::Solid(width, height, color), "png");
    return Bytes(data.begin(), data.end());
}

int WidthOf(const CStatutImage& tile, int entry) {
    const auto& image = tile.m_apImages[static_cast<std::size_t>(entry)];
    return image ? static_cast<int>(image->GetWidth()) : 0;
}

int ImageCount(const CStatutImage& tile) {
    int count = 0;
    for (const auto& image : tile.m_apImages) {
        count += image ? 1 : 0;
    }
    return count;
}

std::u16string U16(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

IMPLEMENT_DYNCREATE(RecordingView, RIduzevoderOdorirOzuv)

LRESULT RecordingView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == UWM_TILE_ZOOM || message == UWM_TILE_CHOOSE || message == UWM_TILE_TO_VIEWER) {
        m_tileMessages.emplace_back(message, wParam);
    }
    return RIduzevoderOdorirOzuv::WindowProc(message, wParam, lParam);
}

// ---- LayoutFile

LayoutFile& LayoutFile::Fms(const std::u16string& name, const std::u16string& value) {
    m_fms.push_back(name + u"=" + value);
    return *this;
}

LayoutFile& LayoutFile::Visible(std::uint64_t mask) {
    return Fms(u"Visible", U16(std::to_string(static_cast<std::int64_t>(mask))));
}

LayoutFile& LayoutFile::TextSlots(std::uint64_t mask) {
    return Fms(u"TText", U16(std::to_string(static_cast<std::int64_t>(mask))));
}

LayoutFile& LayoutFile::Viewer(int slot) {
    return Fms(u"TypeFluo", U16(std::to_string(slot)));
}

LayoutFile& LayoutFile::Place(int slot, int x, int y, int cx, int cy) {
    return Fms(u"Pos" + U16(std::to_string(slot)),
               U16(std::to_string(x) + ";" + std::to_string(y) + ";" + std::to_string(cx) + ";" +
                   std::to_string(cy)));
}

LayoutFile& LayoutFile::Images(int slot, const std::vector<Bytes>& images) {
    std::u16string sizes;
    Bytes payload;
    for (const Bytes& image : images) {
        sizes += U16(std::to_string(image.size())) + u";";
        payload.insert(payload.end(), image.begin(), image.end());
    }
    return RawImages(slot, sizes, payload);
}

LayoutFile& LayoutFile::RawImages(int slot, const std::u16string& sizeList, const Bytes& payload) {
    Fms(u"ImgSize" + U16(std::to_string(slot)), sizeList);
    m_payload[slot] = payload;
    return *this;
}

LayoutFile& LayoutFile::Comment(int slot, const std::u16string& text) {
    m_comments.push_back(u"Box" + U16(std::to_string(slot)) + u"=" + text);
    return *this;
}

LayoutFile& LayoutFile::Alert(int slot) {
    m_alerts.push_back(u"Box" + U16(std::to_string(slot)) + u"=1");
    return *this;
}

void LayoutFile::Save(const std::filesystem::path& path) const {
    qxvtest::QxvWriter writer{u"[FMS]"};
    for (const auto& line : m_fms) {
        writer.Line(line);
    }
    writer.Line(u"[COMMENT]");
    for (const auto& line : m_comments) {
        writer.Line(line);
    }
    writer.Line(u"[ALERTS]");
    for (const auto& line : m_alerts) {
        writer.Line(line);
    }
    for (const auto& [slot, payload] : m_payload) {
        writer.Payload(payload);
    }
    writer.Save(path);
}

// ---- ViewHarness

namespace {
constexpr int kUpdateWaitMs = 30;

// The host after the program's start without a file: frame, view and an untitled document.
CViewHost& Started(CViewHost& host) {
    if (!host.Open(QString())) {
        throw std::runtime_error("cannot create the view");
    }
    return host;
}
} // namespace

ViewHarness::ViewHarness(int width, int height)
    : m_host(RUNTIME_CLASS(RecordingView)), m_frame(*Started(m_host).Frame()),
      m_document(*m_host.Document()), m_view(dynamic_cast<RecordingView&>(*m_host.View())) {
    // The window system reports the maximised frame's state once it is exposed; size the view
    // after that, or leaving the maximised state would undo the size.
    if (!QTest::qWaitForWindowExposed(m_frame.m_hWnd)) {
        throw std::runtime_error("the main frame is not exposed");
    }
    fixtures::ProcessPending();
    m_host.SetViewSize(QSize(width, height));
    fixtures::ProcessPending();
}

ViewHarness::~ViewHarness() = default;

bool ViewHarness::Open(const std::filesystem::path& path) {
    const bool opened = m_host.Open(QString::fromStdString(path.string()));
    fixtures::ProcessPending();
    return opened;
}

void ViewHarness::OpenUntitled() {
    m_host.Open(QString());
    fixtures::ProcessPending();
}

QRect ViewHarness::Geometry(const CWnd& child) const {
    return QRect(child.m_hWnd->mapTo(m_view.m_hWnd, QPoint(0, 0)), child.m_hWnd->size());
}

QRect ViewHarness::ClientRect() const {
    return m_view.m_hWnd->rect();
}

QImage ViewHarness::Pixels() const {
    // A repaint waits for the window's next update request, which the platform times.
    fixtures::ProcessPending();
    QTest::qWait(kUpdateWaitMs);
    const QPoint origin = m_view.m_hWnd->mapTo(m_frame.m_hWnd, QPoint(0, 0));
    return fixtures::ScreenPixels(m_frame).copy(QRect(origin, m_view.m_hWnd->size()));
}

QPoint ViewHarness::WindowPoint(const CWnd& wnd, QPoint point) const {
    if (point == QPoint(-1, -1)) {
        point = wnd.m_hWnd->rect().center();
    }
    return wnd.m_hWnd->mapTo(m_frame.m_hWnd->window(), point);
}

void ViewHarness::Click(const CWnd& wnd, QPoint point) {
    QTest::mouseClick(fixtures::WindowHandle(m_frame), Qt::LeftButton, {}, WindowPoint(wnd, point));
    fixtures::ProcessPending();
}

void ViewHarness::DoubleClick(const CWnd& wnd, QPoint point) {
    QTest::mouseDClick(fixtures::WindowHandle(m_frame), Qt::LeftButton, {},
                       WindowPoint(wnd, point));
    fixtures::ProcessPending();
}

void ViewHarness::ClickChooserItem(int k) {
    CRect item;
    ASSERT_NE(Chooser().GetItemRect(k, &item), LB_ERR);
    const auto* list = static_cast<QAbstractScrollArea*>(Chooser().m_hWnd);
    const QPoint inViewport((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    const QPoint inWindow = list->viewport()->mapTo(m_frame.m_hWnd->window(), inViewport);
    QTest::mouseClick(fixtures::WindowHandle(m_frame), Qt::LeftButton, {}, inWindow);
    fixtures::ProcessPending();
}

bool ViewHarness::ChooserShown() const {
    return m_view.m_wndChooser.IsWindowVisible() != FALSE;
}

} // namespace viewtest
