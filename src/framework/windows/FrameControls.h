#pragma once

#include "WindowConstants.h"
#include "WindowStructs.h"

// Classic (unthemed) frame controls, drawn with the application palette's 3-D colours
// whatever the current Qt style:
// - DFC_BUTTON with DFCS_BUTTONPUSH: a raised push-button frame over the rectangle, sunken
//   with DFCS_PUSHED;
// - DFC_SCROLL with DFCS_SCROLLCOMBOBOX: a combo box's drop-down button, a raised button with
//   a black down arrow, sunken with the arrow moved one pixel when DFCS_PUSHED.
// DFCS_ADJUSTRECT shrinks *lpRect to the area inside the frame. Other kinds draw nothing and
// answer FALSE, as does a null device context or rectangle.
BOOL DrawFrameControl(HDC hdc, LPRECT lpRect, UINT uType, UINT uState);
