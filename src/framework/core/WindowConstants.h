/*
 * Defines the numbers the window layer compares and combines: messages, notifications, styles,
 * show commands, positioning flags, owner-draw fields, metrics and frame-control kinds. They are
 * plain constants over the scalar types of WindowTypes.h, grouped by where they are used. Some
 * groups are bit flags meant to be ORed together, others are single values to compare.
 */
#pragma once

// Numeric values of the window layer: messages, styles and flags keep the values the
// program's code is written with, so the numbers in its tables mean what they say.

#include "WindowTypes.h"

// Messages.
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_DRAWITEM = 0x002B;
inline constexpr UINT WM_MEASUREITEM = 0x002C;
inline constexpr UINT WM_COMPAREITEM = 0x0039;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
// Messages a program defines for itself are numbered from this value up.
inline constexpr UINT WM_USER = 0x0400;

// Button notifications.
inline constexpr UINT BN_CLICKED = 0;
// A button notification arrives in the high word of a WM_COMMAND's WPARAM, read with HIWORD.
inline constexpr UINT BN_DOUBLECLICKED = 5;

// WM_SIZE kinds.
inline constexpr UINT SIZE_RESTORED = 0;

// Mouse key flags of the mouse messages.
inline constexpr UINT MK_LBUTTON = 0x0001;
// Each flag is a single bit, so one mouse message's key state can hold several at once and each is
// tested with &.
inline constexpr UINT MK_RBUTTON = 0x0002;
inline constexpr UINT MK_SHIFT = 0x0004;
inline constexpr UINT MK_CONTROL = 0x0008;
inline constexpr UINT MK_MBUTTON = 0x0010;

// Window styles.
inline constexpr DWORD WS_CHILD = 0x40000000;
// Window styles are bits ORed together. Example: WS_CHILD | WS_VISIBLE = 0x50000000.
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;

// Button styles.
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
// A button type is a value within the low four bits, not a bit. Test (style & BS_TYPEMASK) ==
// BS_OWNERDRAW, because 0x000B shares bits with other types.
inline constexpr DWORD BS_OWNERDRAW = 0x000B;
inline constexpr DWORD BS_TYPEMASK = 0x000F;
inline constexpr DWORD BS_PUSHLIKE = 0x1000;
inline constexpr DWORD BS_NOTIFY = 0x4000;

// Window class styles.
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_DBLCLKS = 0x0008;
inline constexpr UINT CS_BYTEALIGNCLIENT = 0x1000;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
// Show commands are single values passed one at a time, not flags to combine.
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;

// SetWindowPos flags.
inline constexpr UINT SWP_NOSIZE = 0x0001;
// Positioning flags are bits. Example: SWP_NOSIZE | SWP_NOMOVE = 0x0003 keeps the window's size
// and place and changes only its order or visibility.
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;

// Owner-draw requests.
inline constexpr UINT ODT_LISTBOX = 2;
inline constexpr UINT ODT_BUTTON = 4;
// ODA_ says what a draw request asks for and ODS_ gives the item's state; both are bit sets tested
// with &.
inline constexpr UINT ODA_DRAWENTIRE = 0x0001;
inline constexpr UINT ODA_SELECT = 0x0002;
inline constexpr UINT ODA_FOCUS = 0x0004;
inline constexpr UINT ODS_SELECTED = 0x0001;
inline constexpr UINT ODS_DISABLED = 0x0004;
inline constexpr UINT ODS_FOCUS = 0x0010;

// System metrics.
inline constexpr int SM_CXMENUSIZE = 54;
inline constexpr int SM_CYMENUSIZE = 55;

// Frame controls.
inline constexpr UINT DFC_SCROLL = 3;
inline constexpr UINT DFC_BUTTON = 4;
// A DFCS_ kind is ORed with state bits. Example: DFCS_BUTTONPUSH | DFCS_PUSHED = 0x0210.
inline constexpr UINT DFCS_SCROLLCOMBOBOX = 0x0005;
inline constexpr UINT DFCS_BUTTONPUSH = 0x0010;
inline constexpr UINT DFCS_PUSHED = 0x0200;
inline constexpr UINT DFCS_ADJUSTRECT = 0x2000;
