#pragma once

// Starts, once a process, the GUI application and the imaging services that a fuzz target
// decoding pictures needs. Never torn down: Qt's teardown at exit is no part of what is fuzzed.

#include "Gdiplus.h"

#include <QGuiApplication>

#include <string>

inline void StartImagingOnce(const char* programName) {
    static const bool started = [programName] {
        static int argc = 1;
        static std::string name = programName;
        static char* argv[] = {name.data(), nullptr};
        static QGuiApplication* app = new QGuiApplication(argc, argv);
        (void)app;
        static Gdiplus::GdiplusStartupInput input;
        static Gdiplus::ULONG_PTR token = 0;
        Gdiplus::GdiplusStartup(&token, &input, nullptr);
        return true;
    }();
    (void)started;
}
