/*
 * Counts nested starts of the imaging services with a set of issued tokens: GdiplusStartup adds a
 * fresh token, GdiplusShutdown removes one, and emptying the set drains pending decodes and
 * releases the decode cache.
 */
#include "GdiplusLifetime.h"

#include "DecodeCache.h"
#include "DecodeScheduler.h"

#include <set>

namespace Gdiplus {

namespace {
struct Starts {
    std::set<ULONG_PTR> tokens;
    // Starts at 1 and only grows, so no token repeats and 0 is never issued.
    ULONG_PTR nextToken = 1;
};

Starts& TheStarts() {
    static Starts starts;
    return starts;
}
} // namespace

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                      GdiplusStartupOutput* output) {
    if (token == nullptr || input == nullptr) {
        return InvalidParameter;
    }
    if (input->GdiplusVersion != 1) {
        return UnsupportedGdiplusVersion;
    }
    if (output != nullptr) {
        *output = GdiplusStartupOutput{};
    }
    Starts& starts = TheStarts();
    *token = starts.nextToken++;
    starts.tokens.insert(*token);
    return Ok;
}

void GdiplusShutdown(ULONG_PTR token) {
    Starts& starts = TheStarts();
    if (starts.tokens.erase(token) != 0 && starts.tokens.empty()) {
        // No decode outlives the services.
        DecodeScheduler::Instance().WaitForIdle();
        // Cleared only after the scheduler is idle, so decodes that finish while waiting are
        // released too.
        DecodeCache::Instance().Clear();
    }
}

bool GdiplusIsRunning() {
    return !TheStarts().tokens.empty();
}

} // namespace Gdiplus
