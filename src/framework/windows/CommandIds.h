#pragma once

// Command ids of the class library's standard commands, with its values, and the message-map
// entry that binds a command to a handler.

#include "MessageMap.h"

inline constexpr UINT ID_FILE_NEW = 57600;
inline constexpr UINT ID_FILE_OPEN = 57601;
inline constexpr UINT ID_FILE_CLOSE = 57602;
inline constexpr UINT ID_FILE_SAVE = 57603;
inline constexpr UINT ID_FILE_SAVE_AS = 57604;
inline constexpr UINT ID_FILE_PAGE_SETUP = 57605;
inline constexpr UINT ID_FILE_PRINT_SETUP = 57606;
inline constexpr UINT ID_FILE_PRINT = 57607;
inline constexpr UINT ID_FILE_PRINT_DIRECT = 57608;
inline constexpr UINT ID_FILE_PRINT_PREVIEW = 57609;
inline constexpr UINT ID_APP_ABOUT = 57664;
inline constexpr UINT ID_APP_EXIT = 57665;
inline constexpr UINT ID_NEXT_PANE = 59392;

// Dialog button ids.
inline constexpr UINT IDOK = 1;
inline constexpr UINT IDCANCEL = 2;

// void OnCommand(): WM_COMMAND for command Id (a menu command or a button click, code 0).
template <UINT Id, auto Handler> constexpr MessageMapEntry ON_COMMAND() {
    return ON_CONTROL<0, Id, Handler>();
}
