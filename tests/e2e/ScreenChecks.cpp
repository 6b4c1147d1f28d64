/*
 * Measures viewer screenshots. Pictures are compared by turning both sides into 24×24 greyscale
 * grids and taking the mean grey difference. Screen areas are cut with FittedRect, PictureArea and
 * ComparedPart so that they match the shape of a stored image. The reduced source images are kept
 * in a function-local map keyed by QImage::cacheKey, so repeated polling reduces each source only
 * once.
 */
#include "ScreenChecks.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Coarse enough that a one-pixel shift or a different resampling filter hardly counts.
constexpr int kGrid = 24;

// Scaling ignores the aspect ratio, so any crop fills the whole grid and two crops of different
// sizes can still be compared cell by cell.
QImage Coarse(const QImage& image) {
    return image.convertToFormat(QImage::Format_Grayscale8)
        .scaled(kGrid, kGrid, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Averages the absolute grey difference over all 576 cells, giving a value from 0 to 255.
double MeanDifference(const QImage& coarseA, const QImage& coarseB) {
    double sum = 0;
    for (int y = 0; y < kGrid; ++y) {
        for (int x = 0; x < kGrid; ++x) {
            sum += std::abs(qGray(coarseA.pixel(x, y)) - qGray(coarseB.pixel(x, y)));
        }
    }
    return sum / (kGrid * kGrid);
}

// The part of a picture compared: below the label box, clear of the edges.
QRectF ComparedPart(const QRectF& whole) {
    // Example: a 100×200 picture keeps x+4 to x+96 and y+60 to y+192, which drops the top 30%, the
    // bottom 4% and 4% on each side.
    return QRectF(whole.x() + whole.width() * 0.04, whole.y() + whole.height() * 0.3,
                  whole.width() * 0.92, whole.height() * 0.66);
}

// The compared part of a stored image, reduced once: the screen is polled many times.
const QImage& CoarseSourcePart(const QImage& source) {
    // The map is never cleared. Copies of an image that share data also share a cacheKey and so
    // reuse one entry.
    static std::map<qint64, QImage> reduced;
    auto found = reduced.find(source.cacheKey());
    if (found == reduced.end()) {
        const QRect part = ComparedPart(QRectF(source.rect())).toRect();
        found = reduced.emplace(source.cacheKey(), Coarse(source.copy(part))).first;
    }
    return found->second;
}

} // namespace

double ShareOf(const QImage& shot, const QRect& area, const std::function<bool(QRgb)>& test) {
    // The area is clipped to the screenshot first, so pixel() never reads outside the image. The
    // isEmpty check below avoids dividing by zero.
    const QRect inside = area.intersected(shot.rect());
    int hits = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            hits += test(shot.pixel(x, y)) ? 1 : 0;
        }
    }
    const double total = static_cast<double>(inside.width()) * inside.height();
    return inside.isEmpty() ? 0.0 : hits / total;
}

bool SameColor(QRgb pixel, const QColor& color) {
    // Alpha is masked off, so only RGB is compared.
    return (pixel & 0xFFFFFF) == (color.rgb() & 0xFFFFFF);
}

QRectF FittedRect(const QRectF& area, const QSize& source) {
    QRectF fitted = area;
    const double sw = source.width();
    const double sh = source.height();
    // The side with the smaller scale factor limits the fit. Example: a 200×100 area with a
    // 400×100 source gives 0.5 against 1, so the height becomes 50, the width stays 200, and
    // centring puts it 25 pixels down.
    if (area.width() / sw > area.height() / sh) {
        fitted.setWidth(sw * area.height() / sh);
    } else {
        fitted.setHeight(sh * area.width() / sw);
    }
    fitted.moveCenter(area.center());
    return fitted;
}

double PictureDifference(const QImage& shot, const QRectF& area, const QImage& source) {
    const QRect onScreen = ComparedPart(FittedRect(area, source.size())).toRect();
    return MeanDifference(Coarse(shot.copy(onScreen)), CoarseSourcePart(source));
}

double AreaDifference(const QImage& before, const QImage& after, const QRect& area) {
    return MeanDifference(Coarse(before.copy(area)), Coarse(after.copy(area)));
}

QRectF PictureArea(const QRect& tileRect) {
    // Each side moves in by kTileMargin, e.g. a 100×80 tile gives an 84×64 picture area.
    return QRectF(tileRect.adjusted(kTileMargin, kTileMargin, -kTileMargin, -kTileMargin));
}

int LabelBoxWidth(const QImage& shot, const QRectF& picture) {
    // A column of the box is white in at least one of its first rows, above or between the
    // glyphs; whole pixels only, as the box's edges may fall between pixels.
    const int top = static_cast<int>(std::floor(picture.top()));
    const int left = static_cast<int>(std::ceil(picture.left()));
    auto inBox = [&shot, top](int x) {
        for (int y = top; y < top + 4; ++y) {
            if ((shot.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF) {
                return true;
            }
        }
        return false;
    };
    int width = 0;
    // Scanning starts at the last whole column inside the right edge and counts leftward. It stops
    // at the first column with no pure white in its top four rows, or at the left edge.
    for (int x = static_cast<int>(std::floor(picture.right())) - 1; x >= left && inBox(x); --x) {
        ++width;
    }
    return width;
}

bool EveryPictureShown(const QImage& shot, const SampleLayout& layout) {
    const QColor back = layout.background;
    return std::all_of(layout.shown.begin(), layout.shown.end(), [&](const SampleSlot& s) {
        // A tile passes when more than 30% of its picture area is something other than the
        // background. Text boxes and tiles without images always pass.
        return s.textBox || s.imageCount == 0 ||
               ShareOf(shot, PictureArea(s.rect).toRect(),
                       [&back](QRgb p) { return !SameColor(p, back); }) > 0.3;
    });
}

QPoint FirstNonBackgroundBetweenSlots(const QImage& shot, const SampleLayout& layout) {
    const QRect& view = layout.view;
    // Points are sampled every 7 pixels, skipping the view's outermost rows and columns.
    for (int y = view.top() + 1; y < view.bottom(); y += 7) {
        for (int x = view.left() + 1; x < view.right(); x += 7) {
            const bool covered =
                std::any_of(layout.shown.begin(), layout.shown.end(), [x, y](const SampleSlot& s) {
                    // Each slot is grown by one pixel on every side, so points on a slot's edge
                    // count as covered.
                    return s.rect.adjusted(-1, -1, 1, 1).contains(x, y);
                });
            if (!covered && !SameColor(shot.pixel(x, y), layout.background)) {
                return {x, y};
            }
        }
    }
    // A default QPoint, which isNull() reports as null.
    return {};
}
