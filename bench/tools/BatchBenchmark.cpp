// `qxv check -r` over a generated archive (2000 files by default, QXV_BENCH_BATCH_FILES to
// change it: small series and three of about 100 MB), each figure a ratio measured in the same
// run:
// - BM_BatchJobs: wall time with -j 1 against -j 2, alternated (`speedup`, target 1.8 on two
//   cores);
// - BM_BatchPeakMemory: the resident memory of the whole process tree (the batch parent and its
//   workers, summed every 5 ms) during a -j 2 run, against twice the one-file bound of the
//   largest file, 1.3 x its size + 150 MB (`vs_two_bounds`, at most 1), and against twice the
//   peak of one `qxv check` of it alone (`vs_two_single_files`: what the parent adds);
// - BM_CheckOneLargeFile: one `qxv check` of the largest file with its pictures probed on one
//   thread (QXV_CHECK_THREADS=1) against the default, every core (`speedup`);
// - BM_ProgressBarOverhead: wall time with standard error on a pseudo-terminal, bar drawn,
//   against the same with --quiet (`overhead`, target at most 0.02).
// The archive lives in a temporary folder removed at the end.

#include "BenchFiles.h"
#include "QxvWriter.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pty.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kLargeFiles = 3;

qxvtest::Bytes SmallPng(unsigned rgb) {
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(rgb);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return qxvtest::Bytes(data.begin(), data.end());
}

std::u16string Utf16(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// The archive, made once: small two-slot series in nested folders, and hard links to the
// stress file as the large ones.
class Archive {
public:
    Archive() {
        const char* count = std::getenv("QXV_BENCH_BATCH_FILES");
        m_files = count != nullptr ? std::max(kLargeFiles + 1, std::atoi(count)) : 2000;
        const int files = m_files;
        const qxvtest::Bytes a = SmallPng(0x808080);
        const qxvtest::Bytes b = SmallPng(0x404040);
        for (int i = 0; i < files - kLargeFiles; ++i) {
            const fs::path path = m_dir.path() / "archive" / std::to_string(i / 100) /
                                  ("series-" + std::to_string(i) + ".qxv");
            fs::create_directories(path.parent_path());
            qxvtest::QxvWriter writer;
            writer.Line(u"[FMS]")
                .Key(u"Visible", u"3")
                .Key(u"Pos0", u"0;0;500;1000")
                .Key(u"Pos1", u"500;0;500;1000")
                .Key(u"ImgSize0", Utf16(std::to_string(a.size())))
                .Key(u"ImgSize1", Utf16(std::to_string(b.size())))
                .Payload(a)
                .Payload(b)
                .Save(path);
        }
        for (int i = 0; i < kLargeFiles; ++i) {
            const fs::path path =
                m_dir.path() / "archive" / ("large-" + std::to_string(i) + ".qxv");
            std::error_code error;
            fs::create_hard_link(qxvbench::StressPath(), path, error);
            if (error) {
                fs::copy_file(qxvbench::StressPath(), path);
            }
        }
    }
    std::string Folder() const { return (m_dir.path() / "archive").string(); }
    std::string Largest() const { return (m_dir.path() / "archive" / "large-0.qxv").string(); }
    int Files() const { return m_files; }

private:
    int m_files = 0;
    qxvtest::TempDir m_dir;
};

const Archive& TheArchive() {
    static const Archive archive;
    return archive;
}

// Resident bytes of the process and of every process whose parent it is.
double TreeResidentBytes(pid_t root) {
    double total = 0;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return 0;
    }
    while (const dirent* entry = ::readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) {
            continue;
        }
        std::ifstream status("/proc/" + name + "/status");
        std::string line;
        long parent = -1;
        double resident = 0;
        while (std::getline(status, line)) {
            if (line.rfind("PPid:", 0) == 0) {
                parent = std::stol(line.substr(5));
            } else if (line.rfind("VmRSS:", 0) == 0) {
                resident = std::stod(line.substr(6)) * 1024;
            }
        }
        if (std::stol(name) == root || parent == root) {
            total += resident;
        }
    }
    ::closedir(proc);
    return total;
}

struct Run {
    int exitCode = -1;
    double seconds = 0;
    double treePeakBytes = 0;
};

enum class ErrorTo { Null, Terminal };

// Runs qxv with those arguments; with `sampleTree`, sums the tree's resident memory every 5 ms.
Run RunQxv(const std::vector<std::string>& arguments, ErrorTo errorTo, bool sampleTree) {
    std::vector<std::string> words{QXV_COMMAND};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    int terminal = -1;
    int follower = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (errorTo == ErrorTo::Terminal &&
        ::openpty(&terminal, &follower, nullptr, nullptr, nullptr) == 0) {
        posix_spawn_file_actions_adddup2(&actions, follower, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    Run run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (follower >= 0) {
        ::close(follower);
    }
    // What the bar draws is read as a terminal would, so that drawing never blocks.
    std::thread reader;
    if (terminal >= 0) {
        reader = std::thread([terminal] {
            char buffer[4096];
            while (::read(terminal, buffer, sizeof buffer) > 0) {
            }
        });
    }
    int status = 0;
    if (spawned == 0) {
        if (sampleTree) {
            while (::waitpid(pid, &status, WNOHANG) == 0) {
                run.treePeakBytes = std::max(run.treePeakBytes, TreeResidentBytes(pid));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        } else {
            ::waitpid(pid, &status, 0);
        }
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (reader.joinable()) {
        reader.join();
        ::close(terminal);
    }
    return run;
}

bool Checked(const Run& run) {
    return run.exitCode == 0 || run.exitCode == 3;
}

void BM_BatchJobs(benchmark::State& state) {
    const Archive& archive = TheArchive();
    double oneJob = 0;
    double twoJobs = 0;
    for (auto _ : state) {
        const Run one =
            RunQxv({"check", "-r", "-q", "-j", "1", archive.Folder()}, ErrorTo::Null, false);
        const Run two =
            RunQxv({"check", "-r", "-q", "-j", "2", archive.Folder()}, ErrorTo::Null, false);
        if (!Checked(one) || !Checked(two)) {
            state.SkipWithError("qxv check -r failed");
            return;
        }
        state.SetIterationTime(two.seconds);
        oneJob += one.seconds;
        twoJobs += two.seconds;
    }
    state.counters["files"] = archive.Files();
    state.counters["files_per_s_j1"] =
        static_cast<double>(state.iterations()) * archive.Files() / oneJob;
    state.counters["speedup"] = oneJob / twoJobs;
    state.counters["target"] = 1.8;
}
BENCHMARK(BM_BatchJobs)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);

void BM_BatchPeakMemory(benchmark::State& state) {
    const Archive& archive = TheArchive();
    double single = 0;
    double tree = 0;
    for (auto _ : state) {
        const Run alone = RunQxv({"check", archive.Largest()}, ErrorTo::Null, true);
        const Run batch =
            RunQxv({"check", "-r", "-q", "-j", "2", archive.Folder()}, ErrorTo::Null, true);
        if (!Checked(alone) || !Checked(batch)) {
            state.SkipWithError("qxv check failed");
            return;
        }
        state.SetIterationTime(batch.seconds);
        single = std::max(single, alone.treePeakBytes);
        tree = std::max(tree, batch.treePeakBytes);
    }
    // The one-file bound the commands are held to for a file of that size (README's table).
    const double fileBytes = static_cast<double>(fs::file_size(archive.Largest()));
    const double bound = 1.3 * fileBytes + 150e6;
    state.counters["single_file_MB"] = single / 1e6;
    state.counters["tree_peak_MB"] = tree / 1e6;
    state.counters["vs_two_single_files"] = tree / (2 * single);
    state.counters["vs_two_bounds"] = tree / (2 * bound);
    state.counters["limit"] = 1;
}
BENCHMARK(BM_BatchPeakMemory)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// One large file alone: its pictures probed on one thread against every core (the default).
void BM_CheckOneLargeFile(benchmark::State& state) {
    const Archive& archive = TheArchive();
    double oneThread = 0;
    double everyCore = 0;
    for (auto _ : state) {
        ::setenv("QXV_CHECK_THREADS", "1", 1);
        const Run one = RunQxv({"check", archive.Largest()}, ErrorTo::Null, false);
        ::unsetenv("QXV_CHECK_THREADS");
        const Run all = RunQxv({"check", archive.Largest()}, ErrorTo::Null, false);
        if (!Checked(one) || !Checked(all)) {
            state.SkipWithError("qxv check failed");
            return;
        }
        state.SetIterationTime(all.seconds);
        oneThread += one.seconds;
        everyCore += all.seconds;
    }
    state.counters["seconds_one_thread"] = oneThread / static_cast<double>(state.iterations());
    state.counters["speedup"] = oneThread / everyCore;
}
BENCHMARK(BM_CheckOneLargeFile)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);

void BM_ProgressBarOverhead(benchmark::State& state) {
    const Archive& archive = TheArchive();
    double withBar = 0;
    double without = 0;
    for (auto _ : state) {
        const Run bar =
            RunQxv({"check", "-r", "-j", "2", archive.Folder()}, ErrorTo::Terminal, false);
        const Run quiet =
            RunQxv({"check", "-r", "-q", "-j", "2", archive.Folder()}, ErrorTo::Terminal, false);
        if (!Checked(bar) || !Checked(quiet)) {
            state.SkipWithError("qxv check -r failed");
            return;
        }
        state.SetIterationTime(bar.seconds);
        withBar += bar.seconds;
        without += quiet.seconds;
    }
    state.counters["overhead"] = withBar / without - 1;
    state.counters["limit"] = 0.02;
}
BENCHMARK(BM_ProgressBarOverhead)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
