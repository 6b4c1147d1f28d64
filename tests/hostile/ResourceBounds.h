#pragma once

// Time and memory used by one hostile case, measured from inside the test: a command run as a
// child process (its peak resident size from wait4) or work done in this process (the growth
// of this process's peak resident size).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace hostile {

// Safety limits, not performance measures: several times what the worst case takes in the
// sanitizer build (under 200 MB, about a second), far below what a decoder that believes a
// hostile header would take (1.5 GB and more), and far short of a hang.
inline constexpr std::chrono::seconds kTimeBound{60};
inline constexpr std::int64_t kChildPeakBoundKiB = std::int64_t{768} << 10;
inline constexpr std::int64_t kInProcessGrowthBoundKiB = std::int64_t{512} << 10;

// peakKiB is an upper bound of the command's own peak: the kernel counts the test process's
// pages copied by fork until the command starts, and the test process is small.
struct ChildRun {
    bool finished = false; // false: killed at the time bound
    bool signalled = false;
    int exitCode = -1;
    int signal = 0;
    std::chrono::milliseconds elapsed{0};
    std::int64_t peakKiB = 0;
    std::string errorOutput;
};

// Runs the command with its output in `scratch`; kills it once `timeBound` has passed.
ChildRun RunBounded(const std::vector<std::string>& command, const std::filesystem::path& scratch,
                    std::chrono::milliseconds timeBound = kTimeBound);

// Measures how far this process's peak resident size rises from now on.
class PeakGrowth {
public:
    PeakGrowth();
    std::int64_t KiB() const;

private:
    static std::int64_t StatusField(const char* name);
    std::int64_t m_start;
};

} // namespace hostile
