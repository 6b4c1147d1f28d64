#pragma once

// Tells the user-interface thread that a decode has landed, so that a window which drew a
// placeholder (or a blurry stand-in) for that picture repaints it. A decoding worker announces
// each finished job; the announcement is delivered later on the thread that first listened,
// through its event loop, to every listener there. Windows listen for as long as they live.

#include <cstdint>
#include <functional>

namespace Gdiplus {

class DecodeLandings {
public:
    using Listener = std::function<void(std::uint64_t imageId)>;

    // For the user-interface thread: a token for StopListening.
    static int Listen(Listener listener);
    static void StopListening(int token);
    // From any thread: the decode of that image has finished (kept, abandoned or failed).
    // Dropped when nobody has listened yet or the application is gone.
    static void Announce(std::uint64_t imageId);
};

} // namespace Gdiplus
