#pragma once

// Files and child processes the benchmarks share: the 64 x 50 stress file (and the same
// header without its payload), and a command run in a fresh process with its wall time and
// resident peak, so that a figure of memory is the command's own and not the benchmark's.

#include <filesystem>
#include <string>
#include <vector>

namespace qxvbench {

// 64 slots in an 8 x 8 grid, each with 50 radiograph-like JPEGs of 640 x 480 (about 100 MB),
// made once per run.
const std::filesystem::path& StressPath();
// The stress file's header, marker included, with no payload after it.
const std::filesystem::path& StressHeaderOnlyPath();

struct ChildRun {
    int exitCode = -1;
    double seconds = 0;
    double peakBytes = 0; // the child's resident peak (VmHWM), sampled every millisecond
};

// Runs the program with those arguments in a fresh process, its output thrown away.
ChildRun RunChild(const std::string& program, const std::vector<std::string>& arguments);

} // namespace qxvbench
