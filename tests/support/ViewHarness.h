#pragma once

// The view as the program holds it: made by the program's document template (CViewHost) in
// its main frame, which starts with a new, untitled document as the program does without a
// file; Open opens a file through the template, which runs the view's initial update and
// reports a file it cannot load (through the file-error reporter: tests capture it). Mouse
// actions go through the top-level window, so they reach whatever window lies under the point,
// as a user's would.

#include "CDocument.h"
#include "CFrameWnd.h"
#include "CViewHost.h"
#include "ImageFixtures.h"
#include "QxvWriter.h"
#include "RIduzevoderOdorirOzuv.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QWindow;

namespace viewtest {

using qxvtest::Bytes;

// A PNG of one colour; its width tells the images of a test apart.
Bytes Png(int width, int height, const QColor& color);
// The width of a tile's image entry, 0 when empty or not decodable.
int WidthOf(const CStatutImage& tile, int entry);
// How many entries of a tile hold an image.
int ImageCount(const CStatutImage& tile);
std::u16string U16(const std::string& text);

// The view, recording the tile messages it handles, in order.
class RecordingView : public RIduzevoderOdorirOzuv {
    DECLARE_DYNCREATE(RecordingView)

public:
    std::vector<std::pair<UINT, WPARAM>> m_tileMessages;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// A QXV file laid out slot by slot; the payload follows slot order whatever order the slots
// are given in.
class LayoutFile {
public:
    LayoutFile& Fms(const std::u16string& name, const std::u16string& value);
    LayoutFile& Visible(std::uint64_t mask);
    LayoutFile& TextSlots(std::uint64_t mask);
    LayoutFile& Viewer(int slot);
    // Pos<slot> in thousandths.
    LayoutFile& Place(int slot, int x, int y, int cx, int cy);
    // ImgSize<slot> from the images, which go into the payload.
    LayoutFile& Images(int slot, const std::vector<Bytes>& images);
    // ImgSize<slot> as written, with the payload bytes of the slot.
    LayoutFile& RawImages(int slot, const std::u16string& sizeList, const Bytes& payload);
    LayoutFile& Comment(int slot, const std::u16string& text);
    LayoutFile& Alert(int slot);
    void Save(const std::filesystem::path& path) const;

private:
    std::vector<std::u16string> m_fms;
    std::vector<std::u16string> m_comments;
    std::vector<std::u16string> m_alerts;
    std::map<int, Bytes> m_payload;
};

class ViewHarness {
public:
    // The view's client area is width by height pixels.
    explicit ViewHarness(int width = 800, int height = 600);
    ~ViewHarness();

    // Opens the file through the template; false when it was refused (and reported).
    bool Open(const std::filesystem::path& path);
    // A new, untitled document, as at start-up without a file.
    void OpenUntitled();

    // Where a child window lies, in the view's client coordinates.
    QRect Geometry(const CWnd& child) const;
    QRect ClientRect() const;
    // What the view shows now.
    QImage Pixels() const;
    QRgb PixelAt(QPoint viewPoint) const { return Pixels().pixel(viewPoint); }

    // Real mouse actions at a point of a window (its centre when not given).
    void Click(const CWnd& wnd, QPoint point = QPoint(-1, -1));
    void DoubleClick(const CWnd& wnd, QPoint point = QPoint(-1, -1));
    // A click on item k of the chooser list.
    void ClickChooserItem(int k);

    CStatutImage& Tile(int slot) { return m_view.m_aTiles[static_cast<std::size_t>(slot)]; }
    CEdit& Text(int slot) { return m_view.m_aTexts[static_cast<std::size_t>(slot)]; }
    CListeImages& Chooser() { return m_view.m_wndChooser; }
    bool ChooserShown() const;

    fixtures::ImagingSession m_session;
    qxvtest::TempDir m_dir;
    CViewHost m_host;
    CFrameWnd& m_frame;
    CDocument& m_document;
    RecordingView& m_view;

private:
    QPoint WindowPoint(const CWnd& wnd, QPoint point) const;
};

} // namespace viewtest
