#pragma once

#include "GdiplusTypes.h"

namespace Gdiplus {

// Starts the imaging services; *token identifies this start for GdiplusShutdown. Starts may
// nest: the services run until every token has been shut down. Images and graphics made while
// they are not running have no native object (GdiplusNotInitialized).
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                      GdiplusStartupOutput* output);
// Ends the start of that token; the last one releases every decoded picture. An unknown token
// is ignored.
void GdiplusShutdown(ULONG_PTR token);
// Whether at least one start is in effect.
bool GdiplusIsRunning();

} // namespace Gdiplus
