/*
 * Writes the shared stress files once per process into one temporary folder that lives until exit,
 * and runs commands in child processes. Both stress paths build their file on first call from the
 * same fifty pictures; the header-only file differs only by leaving out the payload, so its
 * ImgSize keys still list every size. RunChild spawns the program, polls until it exits, and
 * samples its VmHWM on each poll.
 */
#include "BenchFiles.h"

#include "QxvFormat.h"
#include "QxvWriter.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

// The parent's environment, handed unchanged to posix_spawn.
extern char** environ;

namespace qxvbench {

namespace {

constexpr int kGrid = 8;
constexpr int kImagesPerSlot = 50;

std::u16string U16(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Made on first call and shared by both stress files.
qxvtest::TempDir& Dir() {
    static qxvtest::TempDir dir;
    return dir;
}

// The stress layout; with the pictures in the payload or without any payload.
qxvtest::QxvWriter StressWriter(const std::vector<qxvtest::Bytes>& pictures, bool withPayload) {
    qxvtest::QxvWriter writer{u"[FMS]", u"Visible=-1"};
    // The same list for every slot: each picture's byte count followed by ';', e.g. "1234;5678;"
    // for two pictures.
    std::u16string sizes;
    for (const auto& picture : pictures) {
        sizes += U16(std::to_string(picture.size())) + u";";
    }
    for (int slot = 0; slot < qxv::kSlotCount; ++slot) {
        // Eight columns of 125: slot 9 sits at x = 125, y = 125.
        const int x = (slot % kGrid) * 125;
        const int y = (slot / kGrid) * 125;
        writer.Key(u"Pos" + U16(std::to_string(slot)),
                   U16(std::to_string(x) + ";" + std::to_string(y) + ";125;125"));
        writer.Key(u"ImgSize" + U16(std::to_string(slot)), sizes);
        // Every slot carries all the pictures in the same order, so the payload holds kSlotCount ×
        // kImagesPerSlot pictures.
        for (const auto& picture : pictures) {
            if (withPayload) {
                writer.Payload(picture);
            }
        }
    }
    return writer;
}

const std::vector<qxvtest::Bytes>& StressPictures() {
    static const std::vector<qxvtest::Bytes> pictures = [] {
        std::vector<qxvtest::Bytes> made;
        for (int k = 0; k < kImagesPerSlot; ++k) {
            made.push_back(qxvtest::MakeRadiographJpeg(
                640, 480, 1000 + static_cast<std::uint32_t>(k), 4, true, 80));
        }
        return made;
    }();
    return pictures;
}

// VmHWM of a running process, 0 once it is gone.
double ResidentPeakBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            // The value is in kB; stod skips the leading spaces and stops before " kB".
            return std::stod(line.substr(6)) * 1024.0;
        }
    }
    // Also reached when the status file can't be opened or has no VmHWM line.
    return 0;
}

} // namespace

const std::filesystem::path& StressPath() {
    static const std::filesystem::path path = [] {
        const std::filesystem::path file = Dir() / "stress.qxv";
        StressWriter(StressPictures(), true).Save(file);
        return file;
    }();
    return path;
}

const std::filesystem::path& StressHeaderOnlyPath() {
    static const std::filesystem::path path = [] {
        const std::filesystem::path file = Dir() / "stress-header-only.qxv";
        StressWriter(StressPictures(), false).Save(file);
        return file;
    }();
    return path;
}

ChildRun RunChild(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into words, which must stay unchanged until the spawn.
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        // A failed spawn leaves exitCode -1, seconds 0 and peakBytes 0.
        return run;
    }
    // The child's own high-water mark, read while it runs: after its exec it has a memory of
    // its own (the exit's rusage would also count this process's, from before the exec).
    int status = 0;
    for (;;) {
        // Sampled before each waitpid, so at least one sample is taken.
        run.peakBytes = std::max(run.peakBytes, ResidentPeakBytes(pid));
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            break;
        }
        if (done < 0) {
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A child ended by a signal reports -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace qxvbench
