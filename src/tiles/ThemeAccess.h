#pragma once

// The visual-styles access shared by every tile: the four functions of the visual-styles
// library "UxTheme.dll", each bound on its first call to the library's export of that name,
// or, when the library cannot be loaded or lacks the export, to a built-in substitute
// (IsAppThemed answers FALSE, OpenThemeData null, the other two E_FAIL). The library is
// loaded at most once, by the first function to need it; each function is bound once and
// stays bound for the life of the process. Callers open, draw and close theme data only after
// IsAppThemed has answered TRUE. Used from the user-interface thread only.

#include "VisualStylesLibrary.h"

class ThemeAccess {
public:
    static BOOL IsAppThemed();
    static HTHEME OpenThemeData(HWND hwnd, LPCWSTR pszClassList);
    static HRESULT CloseThemeData(HTHEME hTheme);
    static HRESULT DrawThemeBackground(HTHEME hTheme, HDC hdc, int iPartId, int iStateId,
                                       const RECT* pRect, const RECT* pClipRect);

    // Test hook: forgets the library and every binding, as at the start of the process.
    static void ResetForTesting();
};
