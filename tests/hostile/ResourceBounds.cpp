/*
 * Measures the time and memory of hostile cases in two ways. RunBounded forks and runs a command,
 * polls wait4 until the child exits or the time bound passes, then reads the child's peak resident
 * size from rusage and its stderr from a scratch file. PeakGrowth reads /proc/self/status around
 * in-process work: it resets the high-water mark where allowed, so that VmHWM minus the starting
 * VmRSS is the growth.
 */
#include "ResourceBounds.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace hostile {

ChildRun RunBounded(const std::vector<std::string>& command, const std::filesystem::path& scratch,
                    std::chrono::milliseconds timeBound) {
    const std::filesystem::path errorFile = scratch / "child-stderr.txt";
    std::vector<char*> argv;
    // A copy, because execv takes non-const char pointers and these must stay valid until execv
    // runs.
    std::vector<std::string> args = command;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    // In the child, stdout is discarded and stderr goes to errorFile for the parent to read back;
    // if execv fails, _exit(127) makes the exit code 127.
    if (pid == 0) {
        const int out = ::open("/dev/null", O_WRONLY);
        const int err = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (pid < 0) {
        return run;
    }
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) {
            run.finished = true;
            break;
        }
        // On timeout, SIGKILL and then a blocking wait4 reap the child, so status and usage are
        // still filled; finished stays false.
        if (std::chrono::steady_clock::now() - start > timeBound) {
            ::kill(pid, SIGKILL);
            ::wait4(pid, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    run.peakKiB = usage.ru_maxrss; // kilobytes on Linux
    run.signalled = WIFSIGNALED(status);
    run.signal = run.signalled ? WTERMSIG(status) : 0;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errorFile);
    std::stringstream text;
    text << in.rdbuf();
    run.errorOutput = text.str();
    return run;
}

PeakGrowth::PeakGrowth() {
    // Resets the peak to the current size where the kernel allows it, so the peak read later
    // is this case's own; otherwise the growth is measured from the current size.
    if (std::ofstream clear("/proc/self/clear_refs"); clear) {
        clear << "5";
    }
    m_start = StatusField("VmRSS:");
}

std::int64_t PeakGrowth::KiB() const {
    return StatusField("VmHWM:") - m_start;
}

std::int64_t PeakGrowth::StatusField(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // A prefix test; stoll skips the spaces after the name and stops at " kB". A field that is
        // absent reads as 0.
        if (line.rfind(name, 0) == 0) {
            return std::stoll(line.substr(std::strlen(name)));
        }
    }
    return 0;
}

} // namespace hostile
