#pragma once

// Message maps: each window class binds the messages it handles to its handlers in one static
// table, chained to the table of its base class. A message goes to the first matching entry
// found from the most derived table towards CWnd's; a message no table binds goes to the
// window's default handling (CWnd::DefWindowProc).
//
// A class declares its table with DECLARE_MESSAGE_MAP() in its body and writes it in its
// source file:
//
//     // clang-format off
//     BEGIN_MESSAGE_MAP(CMyWnd, CWnd)
//         ON_WM_PAINT<&CMyWnd::OnPaint>(),
//         ON_BN_CLICKED<IDC_MY_BUTTON, &CMyWnd::OnMyButton>(),
//         ON_MESSAGE<UWM_MY_MESSAGE, &CMyWnd::OnMyMessage>(),
//     END_MESSAGE_MAP();
//     // clang-format on
//
// The semicolon after END_MESSAGE_MAP() is optional for the compiler; with it clang-format
// sees the table end and leaves the code after it alone (as it does with END_MESSAGE_MAP
// listed among the StatementMacros of the format style).
//
// Each ON_... builder checks the handler's signature at compile time and unpacks WPARAM and
// LPARAM for it, so handlers keep their usual parameters. A builder for another message is a
// small function in the same style: it returns a MessageMapEntry whose dispatcher casts the
// window to the handler's class and calls it.

#include "CDC.h"
#include "CPoint.h"
#include "WindowConstants.h"
#include "WindowStructs.h"

class CWnd;

struct MessageMapEntry {
    UINT nMessage = 0;
    UINT nCode = 0; // WM_COMMAND only: the notification code, HIWORD(wParam)
    UINT nID = 0;   // WM_COMMAND only: the control id, LOWORD(wParam)
    LRESULT (*pfnDispatch)(CWnd* pWnd, WPARAM wParam, LPARAM lParam) = nullptr; // null: end
};

struct MessageMap {
    const MessageMap* (*pfnGetBaseMap)(); // null for the root table
    const MessageMapEntry* pEntries;      // ends with an entry whose dispatcher is null
};

namespace message_map_detail {
template <typename Member> struct HandlerClass;
template <typename R, typename C, typename... Args> struct HandlerClass<R (C::*)(Args...)> {
    using type = C;
};
template <auto Handler> using ClassOf = typename HandlerClass<decltype(Handler)>::type;
template <auto Handler> ClassOf<Handler>* Target(CWnd* pWnd) {
    return static_cast<ClassOf<Handler>*>(pWnd);
}
} // namespace message_map_detail

#define DECLARE_MESSAGE_MAP()                                                                      \
protected:                                                                                         \
    static const MessageMap* GetThisMessageMap();                                                  \
    const MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(the_class, base_class)                                                   \
    const MessageMap* the_class::GetMessageMap() const {                                           \
        return GetThisMessageMap();                                                                \
    }                                                                                              \
    const MessageMap* the_class::GetThisMessageMap() {                                             \
        using TheBaseClass = base_class;                                                           \
        static constexpr MessageMapEntry kEntries[] = {

#define END_MESSAGE_MAP()                                                                          \
    MessageMapEntry {}                                                                             \
    }                                                                                              \
    ;                                                                                              \
    static constexpr MessageMap kMap{&TheBaseClass::GetThisMessageMap, kEntries};                  \
    return &kMap;                                                                                  \
    }

// void OnPaint()
template <auto Handler> constexpr MessageMapEntry ON_WM_PAINT() {
    return {WM_PAINT, 0, 0, [](CWnd* pWnd, WPARAM, LPARAM) -> LRESULT {
                (message_map_detail::Target<Handler>(pWnd)->*Handler)();
                return 0;
            }};
}

// BOOL OnEraseBkgnd(CDC* pDC): wParam is the device context to erase.
template <auto Handler> constexpr MessageMapEntry ON_WM_ERASEBKGND() {
    return {WM_ERASEBKGND, 0, 0, [](CWnd* pWnd, WPARAM wParam, LPARAM) -> LRESULT {
                CDC dc(reinterpret_cast<HDC>(wParam));
                return (message_map_detail::Target<Handler>(pWnd)->*Handler)(&dc);
            }};
}

// void OnSize(UINT nType, int cx, int cy)
template <auto Handler> constexpr MessageMapEntry ON_WM_SIZE() {
    return {WM_SIZE, 0, 0, [](CWnd* pWnd, WPARAM wParam, LPARAM lParam) -> LRESULT {
                (message_map_detail::Target<Handler>(pWnd)->*Handler)(
                    static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
                return 0;
            }};
}

// int OnCreate(LPCREATESTRUCT lpCreateStruct): -1 makes the creation fail.
template <auto Handler> constexpr MessageMapEntry ON_WM_CREATE() {
    return {WM_CREATE, 0, 0, [](CWnd* pWnd, WPARAM, LPARAM lParam) -> LRESULT {
                return (message_map_detail::Target<Handler>(pWnd)->*Handler)(
                    reinterpret_cast<LPCREATESTRUCT>(lParam));
            }};
}

namespace message_map_detail {
template <UINT Message, auto Handler> constexpr MessageMapEntry MouseEntry() {
    return {Message, 0, 0, [](CWnd* pWnd, WPARAM wParam, LPARAM lParam) -> LRESULT {
                (Target<Handler>(pWnd)->*Handler)(
                    static_cast<UINT>(wParam), CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
                return 0;
            }};
}
} // namespace message_map_detail

// void OnLButtonDown(UINT nFlags, CPoint point), and likewise for the release and the
// double-click; the point is in the window's client coordinates.
template <auto Handler> constexpr MessageMapEntry ON_WM_LBUTTONDOWN() {
    return message_map_detail::MouseEntry<WM_LBUTTONDOWN, Handler>();
}
template <auto Handler> constexpr MessageMapEntry ON_WM_LBUTTONUP() {
    return message_map_detail::MouseEntry<WM_LBUTTONUP, Handler>();
}
template <auto Handler> constexpr MessageMapEntry ON_WM_LBUTTONDBLCLK() {
    return message_map_detail::MouseEntry<WM_LBUTTONDBLCLK, Handler>();
}

// void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct)
template <auto Handler> constexpr MessageMapEntry ON_WM_DRAWITEM() {
    return {WM_DRAWITEM, 0, 0, [](CWnd* pWnd, WPARAM wParam, LPARAM lParam) -> LRESULT {
                (message_map_detail::Target<Handler>(pWnd)->*Handler)(
                    static_cast<int>(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
                return TRUE;
            }};
}

// void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct)
template <auto Handler> constexpr MessageMapEntry ON_WM_MEASUREITEM() {
    return {WM_MEASUREITEM, 0, 0, [](CWnd* pWnd, WPARAM wParam, LPARAM lParam) -> LRESULT {
                (message_map_detail::Target<Handler>(pWnd)->*Handler)(
                    static_cast<int>(wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
                return TRUE;
            }};
}

// int OnCompareItem(int nIDCtl, LPCOMPAREITEMSTRUCT lpCompareItemStruct)
template <auto Handler> constexpr MessageMapEntry ON_WM_COMPAREITEM() {
    return {WM_COMPAREITEM, 0, 0, [](CWnd* pWnd, WPARAM wParam, LPARAM lParam) -> LRESULT {
                return (message_map_detail::Target<Handler>(pWnd)->*Handler)(
                    static_cast<int>(wParam), reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam));
            }};
}

// void OnNotification(): WM_COMMAND with notification Code from control Id.
template <UINT Code, UINT Id, auto Handler> constexpr MessageMapEntry ON_CONTROL() {
    return {WM_COMMAND, Code, Id, [](CWnd* pWnd, WPARAM, LPARAM) -> LRESULT {
                (message_map_detail::Target<Handler>(pWnd)->*Handler)();
                return 0;
            }};
}
template <UINT Id, auto Handler> constexpr MessageMapEntry ON_BN_CLICKED() {
    return ON_CONTROL<BN_CLICKED, Id, Handler>();
}

// LRESULT OnMessage(WPARAM wParam, LPARAM lParam): any message, private ones included.
template <UINT Message, auto Handler> constexpr MessageMapEntry ON_MESSAGE() {
    return {Message, 0, 0, [](CWnd* pWnd, WPARAM wParam, LPARAM lParam) -> LRESULT {
                return (message_map_detail::Target<Handler>(pWnd)->*Handler)(wParam, lParam);
            }};
}
