#pragma once

// The export PDF with its pictures as stored. Qt's PDF engine draws the pages (the layout, the
// captions, the badges) but embeds every picture re-encoded, as a JPEG of its own making. This
// rewrites the PDF Qt wrote with each picture's image object replaced: a baseline JPEG by its
// own bytes (a DCT stream, unchanged), any other picture by its pixels compressed losslessly
// (Flate), a 16-bit grey one at 16 bits a sample. Qt draws an image object mapped to its place
// whatever its pixel size, and shares one object among the pages that draw the same decode, so
// a replaced object shows on the layout page too.

#include <QByteArray>

#include <memory>
#include <optional>
#include <vector>

namespace Gdiplus {
class NativeImage;
}

namespace qxvtool {

// The picture a page shows: the largest image the page draws is replaced by it.
struct PagePicture {
    int pageIndex = 0; // 0 for the first page
    std::shared_ptr<Gdiplus::NativeImage> image;
};

// The PDF with the pictures replaced; nothing when Qt's PDF is not laid out as expected.
std::optional<QByteArray> WithStoredImages(const QByteArray& pdf,
                                           const std::vector<PagePicture>& pictures);

} // namespace qxvtool
