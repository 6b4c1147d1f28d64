#pragma once

// The imaging services: start and stop, images decoded from bytes in memory, a drawing
// surface with clipping, scaled image drawing, solid fills and measured text.

#include "Bitmap.h"
#include "Brush.h"
#include "Color.h"
#include "DecodeCache.h"
#include "Font.h"
#include "FontFamily.h"
#include "GdiplusLifetime.h"
#include "GdiplusTypes.h"
#include "Graphics.h"
#include "Image.h"
#include "RectF.h"
#include "SolidBrush.h"
#include "StringFormat.h"
