#pragma once

// The progress bar of a batch run on a terminal: files done of all, bytes, rate, time left and
// the failures so far, on one line of standard error redrawn at most a few times a second.
// Messages written while it shows go above it; the bar is back at the next redraw.

#include <chrono>
#include <cstdint>
#include <string>

namespace qxvtool::batch {

struct Progress {
    std::uint64_t filesDone = 0;
    std::uint64_t filesTotal = 0;
    std::uint64_t bytesDone = 0;
    std::uint64_t bytesTotal = 0;
    std::uint64_t failures = 0;
};

// The bar's text for a terminal `columns` wide, `elapsed` seconds after the start.
std::string ProgressLine(const Progress& progress, double elapsed, int columns);

class ProgressBar {
public:
    using Clock = std::chrono::steady_clock;
    // Redraws at most this often.
    static constexpr std::chrono::milliseconds kRedrawInterval{250};

    explicit ProgressBar(bool shown);
    bool Shown() const { return m_shown; }
    // Redraws when the last redraw is old enough, or at once with `force`.
    void Update(const Progress& progress, bool force = false);
    // Writes a message (ending with a line break) on standard error, above the bar.
    void Message(const std::string& text);
    // Takes the bar off the line, for output to the terminal; the next Update draws it again.
    void Clear();
    // Time until the next redraw is due, for the caller's wait.
    std::chrono::milliseconds UntilNextRedraw() const;
    // Leaves the last state drawn and moves below it.
    void Finish(const Progress& progress);

private:
    void Draw();

    bool m_shown;
    Clock::time_point m_start;
    Clock::time_point m_lastDraw;
    Progress m_last;
    bool m_drawn = false;
};

} // namespace qxvtool::batch
