#pragma once

// Keeps the imaging services running while anything of a command draws or decodes: the
// view's tiles, the exports' pages.

#include "Gdiplus.h"

class ImagingServices {
public:
    ImagingServices() { Gdiplus::GdiplusStartup(&m_token, &m_input, nullptr); }
    ~ImagingServices() { Gdiplus::GdiplusShutdown(m_token); }
    ImagingServices(const ImagingServices&) = delete;
    ImagingServices& operator=(const ImagingServices&) = delete;

private:
    Gdiplus::GdiplusStartupInput m_input;
    Gdiplus::ULONG_PTR m_token = 0;
};
