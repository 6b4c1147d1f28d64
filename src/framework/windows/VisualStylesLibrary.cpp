/*
 * Implements the themed-drawing entry points on top of the current Qt style. OpenThemeData turns
 * the first recognised class name into a heap-allocated ThemeData that remembers the class and the
 * window. DrawThemeBackground maps a part and state onto a Qt style option and draws it with that
 * window's style and palette. CloseThemeData deletes the record, so a caller opens theme data
 * before drawing and closes it once afterwards.
 */
#include "VisualStylesLibrary.h"

#include <QApplication>
#include <QGroupBox>
#include <QPainter>
#include <QPointer>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>

#include <memory>

// The only two classes OpenThemeData recognises; DrawThemeBackground accepts exactly one part for
// each.
enum class ThemeClass { Button, ComboBox };

struct ThemeData {
    ThemeClass themeClass;
    // Guarded pointer: if the widget is destroyed while the theme is open, it reads as null and
    // drawing falls back to the application's style and palette.
    QPointer<QWidget> window;
    // Styles draw a group box's frame lower when they cannot see that it has no title (room
    // for one); an untitled group box tells them.
    std::unique_ptr<QGroupBox> untitledGroupBox;
};

namespace {
QStyle* StyleFor(const ThemeData& theme) {
    return theme.window != nullptr ? theme.window->style() : QApplication::style();
}

QPalette PaletteFor(const ThemeData& theme) {
    return theme.window != nullptr ? theme.window->palette() : QApplication::palette();
}

// RECT keeps right and bottom just outside, so the differences are the width and height: left 10
// and right 30 give a QRect 20 wide at x 10.
QRect ToQRect(const RECT& rect) {
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

void DrawGroupBox(ThemeData& theme, QPainter& painter, int iStateId, const QRect& rect) {
    // Created on the first draw and kept for the handle's lifetime, so repeated paints reuse one
    // widget.
    if (!theme.untitledGroupBox) {
        theme.untitledGroupBox = std::make_unique<QGroupBox>();
    }
    QStyleOptionFrame option;
    option.initFrom(theme.untitledGroupBox.get());
    // initFrom took the palette of the parentless group box; the window's palette replaces it so
    // the colours match the window being drawn.
    option.palette = PaletteFor(theme);
    option.rect = rect;
    option.lineWidth = 1;
    option.midLineWidth = 0;
    // Every state other than GBS_DISABLED, unknown values included, draws enabled.
    option.state.setFlag(QStyle::State_Enabled, iStateId != GBS_DISABLED);
    StyleFor(theme)->drawPrimitive(QStyle::PE_FrameGroupBox, &option, &painter,
                                   theme.untitledGroupBox.get());
}

void DrawDropDownButton(const ThemeData& theme, QPainter& painter, int iStateId,
                        const QRect& rect) {
    QStyleOptionComboBox option;
    // Without a window the option keeps its defaults and takes only the palette below.
    if (theme.window != nullptr) {
        option.initFrom(theme.window);
    }
    option.palette = PaletteFor(theme);
    option.rect = rect;
    option.editable = false;
    option.frame = true;
    option.subControls = QStyle::SC_ComboBoxArrow;
    option.state.setFlag(QStyle::State_Enabled, iStateId != CBXS_DISABLED);
    option.state.setFlag(QStyle::State_MouseOver, iStateId == CBXS_HOT);
    // Pressed marks the control sunken and on and makes the arrow the active sub-control, which
    // styles use to draw the button pushed in.
    if (iStateId == CBXS_PRESSED) {
        option.state |= QStyle::State_Sunken | QStyle::State_On;
        option.activeSubControls = QStyle::SC_ComboBoxArrow;
    }
    StyleFor(theme)->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, theme.window);
}
} // namespace

namespace visual_styles {

// Themed means a QApplication exists and its style is anything but "windows" in any case; a bare
// QCoreApplication or a null style gives FALSE.
BOOL IsAppThemed() {
    const QStyle* style = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr
                              ? QApplication::style()
                              : nullptr;
    return style != nullptr &&
                   style->name().compare(QLatin1String("windows"), Qt::CaseInsensitive) != 0
               ? TRUE
               : FALSE;
}

HTHEME OpenThemeData(HWND hwnd, LPCWSTR pszClassList) {
    // Unthemed applications get no handle, so callers fall back to their own drawing.
    if (pszClassList == nullptr || !IsAppThemed()) {
        return nullptr;
    }
    // Only empty entries are skipped, blank ones are trimmed and fail to match: "
    // ;combobox;Button" yields a ComboBox theme, since the first recognised name wins.
    const QStringList classes =
        QString::fromUtf16(pszClassList).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& name : classes) {
        const QString trimmed = name.trimmed();
        if (trimmed.compare(QLatin1String("Button"), Qt::CaseInsensitive) == 0) {
            return new ThemeData{ThemeClass::Button, hwnd, nullptr};
        }
        if (trimmed.compare(QLatin1String("ComboBox"), Qt::CaseInsensitive) == 0) {
            return new ThemeData{ThemeClass::ComboBox, hwnd, nullptr};
        }
    }
    return nullptr;
}

// A null handle gives E_INVALIDARG; any other is deleted with its cached group box and must not be
// used again.
HRESULT CloseThemeData(HTHEME hTheme) {
    if (hTheme == nullptr) {
        return E_INVALIDARG;
    }
    delete hTheme;
    return S_OK;
}

HRESULT DrawThemeBackground(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, const RECT* pRect,
                            const RECT* pClipRect) {
    if (hTheme == nullptr || hdc == nullptr || pRect == nullptr) {
        return E_INVALIDARG;
    }
    // Each part is drawn only for its own class; any other class and part pair returns
    // E_INVALIDARG before the painter is touched.
    const bool groupBox = hTheme->themeClass == ThemeClass::Button && iPartId == BP_GROUPBOX;
    const bool dropDown =
        hTheme->themeClass == ThemeClass::ComboBox && iPartId == CP_DROPDOWNBUTTON;
    if (!groupBox && !dropDown) {
        return E_INVALIDARG;
    }
    // Saving first lets restore undo the clip intersection and whatever the style changes, leaving
    // the caller's painter as it was.
    hdc->save();
    if (pClipRect != nullptr) {
        hdc->setClipRect(ToQRect(*pClipRect), Qt::IntersectClip);
    }
    if (groupBox) {
        DrawGroupBox(*hTheme, *hdc, iStateId, ToQRect(*pRect));
    } else {
        DrawDropDownButton(*hTheme, *hdc, iStateId, ToQRect(*pRect));
    }
    hdc->restore();
    return S_OK;
}

} // namespace visual_styles
