/*
 * Draws the batch run's progress as one line on standard error. ProgressLine is a pure function
 * from the counts, the elapsed seconds and the terminal width to the line's text. ProgressBar
 * keeps the latest Progress and redraws at most once per kRedrawInterval. It also tracks whether
 * the line is on screen, so that Message and Clear can first erase it with a carriage return and
 * erase-to-end-of-line. Finish draws one last time whatever the interval and ends the line.
 */
#include "QxvBatchProgress.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>

namespace qxvtool::batch {

namespace {

constexpr int kDefaultColumns = 80;
constexpr int kNarrowestBar = 10;
constexpr int kWidestBar = 30;

// Uses decimal steps of 1000, capped at TB. Bytes show no decimals, so 999 gives "999 B", and
// 1536000 gives "1.5 MB".
std::string Bytes(double bytes) {
    static constexpr const char* kUnits[] = {"B", "kB", "MB", "GB", "TB"};
    int unit = 0;
    while (bytes >= 1000 && unit < 4) {
        bytes /= 1000;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
    return text;
}

// Rounds to the nearest second and treats negatives as 0. For example, 3725.6 gives "1:02:06".
std::string Duration(double seconds) {
    const auto whole = static_cast<long long>(std::max(0.0, seconds) + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
    return text;
}

// Asks for the width of standard error's terminal. When it is not a terminal, or reports width 0,
// the width falls back to 80.
int TerminalColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return kDefaultColumns;
}

void WriteError(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace

std::string ProgressLine(const Progress& progress, double elapsed, int columns) {
    const double rate = elapsed > 0 ? static_cast<double>(progress.bytesDone) / elapsed : 0;
    // Small files cost their start, large ones their bytes: the share done weighs both.
    const auto share = [](std::uint64_t done, std::uint64_t total) {
        return total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
    };
    // Weighs files and bytes equally. With 5 of 10 files and 900 of 1000 bytes done, done is 0.7,
    // and after 70 s the time left is 70 × 0.3 / 0.7, which is "0:00:30".
    const double done = (share(progress.filesDone, progress.filesTotal) +
                         share(progress.bytesDone, progress.bytesTotal)) /
                        2;
    std::string left = "unknown";
    if (done >= 1) {
        left = Duration(0);
    } else if (progress.filesDone > 0 && done > 0) {
        left = Duration(elapsed * (1 - done) / done);
    }
    char counts[192];
    std::snprintf(counts, sizeof counts, " %llu/%llu files  %s/%s  %s/s  %s left  %llu failed",
                  static_cast<unsigned long long>(progress.filesDone),
                  static_cast<unsigned long long>(progress.filesTotal),
                  Bytes(static_cast<double>(progress.bytesDone)).c_str(),
                  Bytes(static_cast<double>(progress.bytesTotal)).c_str(), Bytes(rate).c_str(),
                  left.c_str(), static_cast<unsigned long long>(progress.failures));
    // The bar gets the width left after the counts, the two brackets and the last column, capped
    // at 30; under 10 it is dropped. Its fill follows the share of files only, not the weighted
    // share.
    const int barWidth =
        std::min(kWidestBar, columns - 1 - static_cast<int>(std::string_view(counts).size()) - 2);
    std::string line;
    if (barWidth >= kNarrowestBar) {
        const int filled =
            static_cast<int>(share(progress.filesDone, progress.filesTotal) * barWidth);
        line = '[' + std::string(static_cast<std::size_t>(filled), '#') +
               std::string(static_cast<std::size_t>(barWidth - filled), '.') + ']';
    }
    line += counts;
    // Cut to columns − 1 so the line never reaches the last column.
    if (static_cast<int>(line.size()) > columns - 1) {
        line.resize(static_cast<std::size_t>(std::max(0, columns - 1)));
    }
    return line;
}

ProgressBar::ProgressBar(bool shown) : m_shown(shown), m_start(Clock::now()) {}

void ProgressBar::Update(const Progress& progress, bool force) {
    m_last = progress;
    // m_lastDraw starts at the clock's epoch, so the first Update always draws.
    if (m_shown && (force || Clock::now() - m_lastDraw >= kRedrawInterval)) {
        Draw();
    }
}

void ProgressBar::Message(const std::string& text) {
    if (!m_shown || !m_drawn) {
        WriteError(text);
        return;
    }
    // The bar comes back with the next redraw that is due, so messages never speed it up.
    WriteError("\r\033[K" + text);
    m_drawn = false;
}

void ProgressBar::Clear() {
    if (m_shown && m_drawn) {
        WriteError("\r\033[K");
        m_drawn = false;
    }
}

std::chrono::milliseconds ProgressBar::UntilNextRedraw() const {
    const auto since =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_lastDraw);
    return std::max(std::chrono::milliseconds(0), kRedrawInterval - since);
}

// Redraws the last state once more and ends its line, so the bar stays visible. When the bar is
// hidden it writes nothing.
void ProgressBar::Finish(const Progress& progress) {
    if (!m_shown) {
        return;
    }
    m_last = progress;
    Draw();
    WriteError("\n");
}

void ProgressBar::Draw() {
    const double elapsed = std::chrono::duration<double>(Clock::now() - m_start).count();
    WriteError("\r" + ProgressLine(m_last, elapsed, TerminalColumns()) + "\033[K");
    m_lastDraw = Clock::now();
    m_drawn = true;
}

} // namespace qxvtool::batch
