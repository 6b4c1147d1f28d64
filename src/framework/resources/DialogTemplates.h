#pragma once

// The program's dialog templates, as a resource script describes them: the dialog's caption,
// styles, font and size, and its controls, with positions and sizes in dialog units (a
// quarter of the dialog font's average character width horizontally, an eighth of its height
// vertically). CDialog builds its window from them. Registered with the program's other
// resources (ProgramResources.cpp). Used from the user-interface thread only.

#include "WindowTypes.h"

#include <QString>

#include <vector>

// Dialog and static styles of the templates.
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD DS_SETFONT = 0x00000040;
inline constexpr DWORD DS_MODALFRAME = 0x00000080;
inline constexpr DWORD DS_FIXEDSYS = 0x00000008;
inline constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;
inline constexpr DWORD DS_CENTER = 0x00000800;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD SS_LEFT = 0x0000;
inline constexpr DWORD SS_ICON = 0x0003;
inline constexpr DWORD SS_NOPREFIX = 0x0080;

// Control id of template controls that need none.
inline constexpr UINT IDC_STATIC = static_cast<UINT>(-1);

struct DialogItemTemplate {
    QString className; // "Button", "Static", "msctls_progress32"
    UINT nID = IDC_STATIC;
    DWORD style = 0;
    DWORD dwExStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
    QString text;                     // for an icon ("Static" with SS_ICON): "#<icon id>"
};

struct DialogTemplate {
    DWORD style = 0;
    DWORD dwExStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
    QString caption;
    QString fontName;
    int pointSize = 8;
    std::vector<DialogItemTemplate> items;
};

class DialogTemplates {
public:
    // Registers the template under that id; a later registration replaces the earlier one.
    static void Add(UINT nID, DialogTemplate dialogTemplate);
    // The template of that id, or null.
    static const DialogTemplate* Find(UINT nID);
};
