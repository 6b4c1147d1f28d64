#pragma once

// Where the viewer should show each slot of the bundled sample, worked out independently of
// the viewer: from `qxv info --json` (masks, background, rectangles, labels) and from the
// images `qxv extract` writes byte for byte, decoded here with Qt.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <vector>

struct SampleSlot {
    int index = 0;
    QRect rect; // on the screen
    bool textBox = false;
    bool alert = false;
    QString label;
    // The slot's stored images in file order; filled by LoadSampleImages.
    std::vector<QImage> images;
    int imageCount = 0;
};

struct SampleLayout {
    QColor background;
    QRect view; // the view's client area on the screen
    int viewerSlot = -1;
    std::vector<SampleSlot> shown;

    const SampleSlot* Find(int index) const;
};

// The layout of a QXV file as `qxv info --json` gives it, placed over a view at `view`.
// Empty `shown` when the tool fails.
SampleLayout ReadLayout(const QString& path, const QRect& view);
// The same for the bundled sample.
SampleLayout ReadSampleLayout(const QRect& view);

// Decodes every image of every shown slot from `qxv extract` into `layout`; false when the
// tool fails or an image does not decode.
bool LoadSampleImages(SampleLayout& layout, const QString& scratchDir);
