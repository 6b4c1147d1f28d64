#pragma once

// Windows for tests: a shown top-level window, paints flushed to its backing store, and the
// pixels it shows.

#include "CWnd.h"

#include <QImage>

class QWindow;

namespace fixtures {

// Lets pending paints and posted messages run.
void ProcessPending();
// Creates the window as a top-level window of that client size, shows it and waits until it
// is on screen.
void ShowTopLevel(CWnd& window, int width, int height);
// What the top-level window shows now (its backing store, not a fresh rendering), in
// logical pixels.
QImage ScreenPixels(const CWnd& topLevel);
// The part of the screen pixels covered by a child window.
QImage ChildPixels(const CWnd& topLevel, const CWnd& child);
QWindow* WindowHandle(const CWnd& topLevel);

} // namespace fixtures
