// Google Benchmark entry point for benchmarks that paint: a QApplication on the offscreen
// platform (unless another is asked for) and the imaging services started around the run.
#include "Gdiplus.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    benchmark::Initialize(&argc, argv);
    // Listing needs no display and no imaging.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--benchmark_list_tests") == 0) {
            benchmark::RunSpecifiedBenchmarks();
            return 0;
        }
    }
    QApplication app(argc, argv);
    Gdiplus::ULONG_PTR token = 0;
    const Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Gdiplus::GdiplusShutdown(token);
    return 0;
}
