#pragma once

// Pixel measures on screenshots of the viewer, each of something a user sees: how much of an
// area has a colour, whether a picture shows a given image, how wide a label box is.

#include "SampleLayout.h"

#include <QImage>
#include <QRect>
#include <QRectF>

#include <functional>

// The tile draws its picture inside this margin.
inline constexpr int kTileMargin = 8;

// The share of the pixels of `area` that pass `test`; 0 for an empty area.
double ShareOf(const QImage& shot, const QRect& area, const std::function<bool(QRgb)>& test);

bool SameColor(QRgb pixel, const QColor& color);

// `area` shrunk to the aspect ratio of `source`, centred: where the tile (or a chooser item)
// draws the image.
QRectF FittedRect(const QRectF& area, const QSize& source);

// How far the picture shown fitted inside `area` is from `source`: the mean grey difference
// (0 to 255) after both are reduced to a coarse grid, so that resampling differences vanish
// and a different image does not. The top of the picture, where the label box sits, and its
// edges are left out.
double PictureDifference(const QImage& shot, const QRectF& area, const QImage& source);

// The mean grey difference between two screenshots over `area`, on the same coarse grid.
double AreaDifference(const QImage& before, const QImage& after, const QRect& area);

// The picture area of a tile placed at `tileRect`.
QRectF PictureArea(const QRect& tileRect);

// Width of the white label box at the top-right corner of `picture` (the fitted picture of a
// tile that shows an image, its picture area otherwise); 0 when there is none.
int LabelBoxWidth(const QImage& shot, const QRectF& picture);

// Every shown tile with images shows a picture in its picture area (the file has loaded and
// painted); the viewer slot, empty at first, is not counted.
bool EveryPictureShown(const QImage& shot, const SampleLayout& layout);

// The first point off every shown slot that does not show the background; null when every
// such point does.
QPoint FirstNonBackgroundBetweenSlots(const QImage& shot, const SampleLayout& layout);
