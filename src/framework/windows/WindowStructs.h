#pragma once

// The records the window layer passes around: rectangles, creation parameters, paint and
// owner-draw requests, window classes.

#include "WindowTypes.h"

#include <QString>

struct POINT {
    LONG x = 0;
    LONG y = 0;
};

// Two corners: right and bottom lie just outside the rectangle.
struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;

// What WM_CREATE carries and PreCreateWindow may change before the window exists.
struct CREATESTRUCT {
    QString lpszClass;
    QString lpszName;
    DWORD style = 0;
    DWORD dwExStyle = 0;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    HWND hwndParent = nullptr;
    UINT nID = 0; // the control id of a child window
};
using LPCREATESTRUCT = CREATESTRUCT*;

struct PAINTSTRUCT {
    HDC hdc = nullptr;
    BOOL fErase = FALSE;
    RECT rcPaint;
};

// An owner-draw request, sent by an owner-drawn control to its parent.
struct DRAWITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    int itemID = 0;
    UINT itemAction = 0;
    UINT itemState = 0;
    HWND hwndItem = nullptr;
    HDC hDC = nullptr;
    RECT rcItem;
    std::uintptr_t itemData = 0;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

// The item size request of an owner-drawn list.
struct MEASUREITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    int itemID = 0;
    UINT itemWidth = 0;
    UINT itemHeight = 0;
    std::uintptr_t itemData = 0;
};
using LPMEASUREITEMSTRUCT = MEASUREITEMSTRUCT*;

// The comparison request of a sorted owner-drawn list.
struct COMPAREITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    HWND hwndItem = nullptr;
    int itemID1 = 0;
    std::uintptr_t itemData1 = 0;
    int itemID2 = 0;
    std::uintptr_t itemData2 = 0;
};
using LPCOMPAREITEMSTRUCT = COMPAREITEMSTRUCT*;

// A window class: what windows created under its name share. Only the class style matters
// here (CS_DBLCLKS decides whether double-clicks arrive as such); the redraw styles are what
// every window does anyway, since a resized widget repaints whole.
struct WNDCLASS {
    UINT style = 0;
    QString lpszClassName;
};
