/*
 * Mirrors the imaging services' scalar aliases, status codes and enumerations with their numeric
 * values, so code that compares or stores them keeps working; the startup structures carry the
 * defaults GdiplusStartup accepts.
 */
#pragma once

// Scalar types, statuses and enumerations of the imaging services, with the values the
// program's code is written with.

#include "WindowTypes.h"

#include <cstdint>

namespace Gdiplus {

using REAL = float;
using ARGB = std::uint32_t;
using LANGID = std::uint16_t;
using ULONG_PTR = std::uintptr_t;

inline constexpr LANGID LANG_NEUTRAL = 0;

// Every call answers one of these; Ok is 0, so a status converts to false only on success.
enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
    PropertyNotFound = 19,
    PropertyNotSupported = 20,
};

enum Unit {
    UnitWorld = 0,
    UnitDisplay = 1,
    UnitPixel = 2,
    UnitPoint = 3,
    UnitInch = 4,
    UnitDocument = 5,
    UnitMillimeter = 6,
};

// Bit flags: BoldItalic is Bold|Italic (1|2 = 3), and Underline (4) and Strikeout (8) combine with
// any of them.
enum FontStyle {
    FontStyleRegular = 0,
    FontStyleBold = 1,
    FontStyleItalic = 2,
    FontStyleBoldItalic = 3,
    FontStyleUnderline = 4,
    FontStyleStrikeout = 8,
};

enum StringAlignment {
    StringAlignmentNear = 0,
    StringAlignmentCenter = 1,
    StringAlignmentFar = 2,
};

// Graphics turns both SingleBitPerPixel hints into unantialiased text and the AntiAlias and
// ClearType hints into antialiased text; SystemDefault leaves the font unchanged.
enum TextRenderingHint {
    TextRenderingHintSystemDefault = 0,
    TextRenderingHintSingleBitPerPixelGridFit = 1,
    TextRenderingHintSingleBitPerPixel = 2,
    TextRenderingHintAntiAliasGridFit = 3,
    TextRenderingHintAntiAlias = 4,
    TextRenderingHintClearTypeGridFit = 5,
};

enum CombineMode {
    CombineModeReplace = 0,
    CombineModeIntersect = 1,
};

using DebugEventProc = void (*)(int level, char* message);

struct GdiplusStartupInput {
    // GdiplusStartup refuses any version but 1 with UnsupportedGdiplusVersion, and of this
    // structure it reads only this field.
    std::uint32_t GdiplusVersion = 1;
    DebugEventProc DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};

struct GdiplusStartupOutput {
    void* NotificationHook = nullptr;
    void* NotificationUnhook = nullptr;
};

class FontCollection;
class ImageAttributes;
using DrawImageAbort = BOOL (*)(void* callbackData);

} // namespace Gdiplus
