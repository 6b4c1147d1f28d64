#pragma once

// The visual-styles library: themed drawing of standard control parts with the current Qt
// style. The application counts as themed unless it runs Qt's classic "windows" style (for
// example with -style windows). Programs reach these functions by name through
// LoadLibraryW(u"UxTheme.dll") and GetProcAddress, never directly, so they keep working with
// their own substitutes when the library is unavailable.
//
// Theme classes and parts drawn:
// - "Button", BP_GROUPBOX: the style's frame of an untitled group box;
// - "COMBOBOX", CP_DROPDOWNBUTTON: the style's drop-down button of a combo box, sunken in
//   CBXS_PRESSED.

#include "WindowStructs.h"

struct ThemeData;
using HTHEME = ThemeData*;

inline constexpr int BP_GROUPBOX = 4;
inline constexpr int GBS_NORMAL = 1;
inline constexpr int GBS_DISABLED = 2;
inline constexpr int CP_DROPDOWNBUTTON = 1;
inline constexpr int CBXS_NORMAL = 1;
inline constexpr int CBXS_HOT = 2;
inline constexpr int CBXS_PRESSED = 3;
inline constexpr int CBXS_DISABLED = 4;
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

// The signatures of the library's exports.
using PFNISAPPTHEMED = BOOL (*)();
using PFNOPENTHEMEDATA = HTHEME (*)(HWND hwnd, LPCWSTR pszClassList);
using PFNCLOSETHEMEDATA = HRESULT (*)(HTHEME hTheme);
using PFNDRAWTHEMEBACKGROUND = HRESULT (*)(HTHEME hTheme, HDC hdc, int iPartId, int iStateId,
                                           const RECT* pRect, const RECT* pClipRect);

namespace visual_styles {
BOOL IsAppThemed();
// Theme data for the first class of the semicolon-separated list that the library draws, for
// the window's palette and style; null when the application is not themed or no class is
// known.
HTHEME OpenThemeData(HWND hwnd, LPCWSTR pszClassList);
HRESULT CloseThemeData(HTHEME hTheme);
HRESULT DrawThemeBackground(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, const RECT* pRect,
                            const RECT* pClipRect);
} // namespace visual_styles
