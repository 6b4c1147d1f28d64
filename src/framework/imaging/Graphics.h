#pragma once

// A drawing surface of the imaging services, made on a device context (the QPainter of a
// paint or owner-draw request). Its clip, text rendering hint and painter settings last as
// long as it does: the device context is as it was once it is deleted.
//
// Coordinates are logical pixels, as the painter's. Images are decoded at the device-pixel
// size they cover (twice the logical size on a 2x screen), so they stay crisp; text is laid
// out in logical pixels and rendered by the painter at device resolution.
//
// Each call answers a status and keeps it as the last status. A graphics object on a null or
// inactive device context, or made while the services are not running, has no surface: every
// call then fails and draws nothing. Rectangles with non-finite coordinates are refused
// (InvalidParameter); a clip rectangle with no area clips everything away.

#include "Brush.h"
#include "Font.h"
#include "GdiplusTypes.h"
#include "Image.h"
#include "RectF.h"
#include "StringFormat.h"

#include <QSize>

#include <cstdint>

namespace Gdiplus {

class Graphics {
public:
    // What a draw does with a picture not decoded yet at the size it needs. Waiting (the
    // default) decodes it there or waits for its decode: what produces one finished image
    // (a render, a thumbnail, a PDF) needs every picture. The viewer's windows draw what is
    // held instead (the best decode kept, scaled, or nothing, so their background shows) and
    // repaint once the decode lands (DecodeLandings): a paint never waits for a decode.
    // Pictures small enough to decode at once (badges) are always drawn.
    enum class PendingPictures { Wait, DrawHeld };
    static void SetPendingPictures(PendingPictures mode);
    static PendingPictures GetPendingPictures();
    // Sets the mode for its lifetime, then puts the previous one back.
    class PendingPicturesScope {
    public:
        explicit PendingPicturesScope(PendingPictures mode) : m_previous(GetPendingPictures()) {
            SetPendingPictures(mode);
        }
        ~PendingPicturesScope() { SetPendingPictures(m_previous); }
        PendingPicturesScope(const PendingPicturesScope&) = delete;
        PendingPicturesScope& operator=(const PendingPicturesScope&) = delete;

    private:
        PendingPictures m_previous;
    };

    explicit Graphics(HDC hdc);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    Status GetLastStatus();

    Status SetClip(const RectF& rect, CombineMode combineMode = CombineModeReplace);
    Status ResetClip();
    Status SetTextRenderingHint(TextRenderingHint newMode);
    TextRenderingHint GetTextRenderingHint() const { return m_textRenderingHint; }

    // The source rectangle of the image, in pixels, scaled to fill the destination exactly.
    Status DrawImage(Image* image, const RectF& destRect, REAL srcx, REAL srcy, REAL srcwidth,
                     REAL srcheight, Unit srcUnit, const ImageAttributes* imageAttributes = nullptr,
                     DrawImageAbort callback = nullptr, void* callbackData = nullptr);
    // The whole image into the rectangle.
    Status DrawImage(Image* image, const RectF& rect);

    Status FillRectangle(const Brush* brush, const RectF& rect);

    // After DrawImage with DrawHeld: the last picture drawn lacked its decode at the size it
    // needs (nothing or a smaller decode was drawn). Its image id and that decode size.
    bool PicturePending() const { return m_pendingImageId != 0; }
    std::uint64_t PendingImageId() const { return m_pendingImageId; }
    QSize PendingDecodeSize() const { return m_pendingDecodeSize; }

    // The bounding box of the text laid out in the layout rectangle (length -1: up to the
    // terminating null); see StringLayout for the layout.
    Status MeasureString(const WCHAR* string, INT length, const Font* font, const RectF& layoutRect,
                         const StringFormat* stringFormat, RectF* boundingBox,
                         INT* codepointsFitted = nullptr, INT* linesFilled = nullptr);
    Status DrawString(const WCHAR* string, INT length, const Font* font, const RectF& layoutRect,
                      const StringFormat* stringFormat, const Brush* brush);

private:
    Status SetStatus(Status status);
    bool Usable() const { return m_hdc != nullptr; }

    HDC m_hdc = nullptr; // null when there is no surface
    TextRenderingHint m_textRenderingHint = TextRenderingHintSystemDefault;
    Status m_lastResult = Ok;
    std::uint64_t m_pendingImageId = 0;
    QSize m_pendingDecodeSize;
};

} // namespace Gdiplus
