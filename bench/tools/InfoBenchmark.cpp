// `qxv info --json` on the 64 x 50 stress file against the same command on a file with the
// same header and no payload, each in a fresh process, alternated in the same run: what the
// payload's size costs a command that only reports the header. The time ratio must stay
// within 1.5 and the extra resident peak under 50 MB (`limit`, `extra_peak_limit_MB`).

#include "BenchFiles.h"

#include <benchmark/benchmark.h>

#include <QThread>

#include <algorithm>
#include <filesystem>

namespace {

void BM_InfoJsonOnStressFile(benchmark::State& state) {
    const std::string stress = qxvbench::StressPath().string();
    const std::string headerOnly = qxvbench::StressHeaderOnlyPath().string();
    double stressSeconds = 0;
    double headerSeconds = 0;
    double stressPeak = 0;
    double headerPeak = 0;
    for (auto _ : state) {
        const qxvbench::ChildRun withPayload =
            qxvbench::RunChild(QXV_COMMAND, {"info", "--json", stress});
        const qxvbench::ChildRun withoutPayload =
            qxvbench::RunChild(QXV_COMMAND, {"info", "--json", headerOnly});
        if (withPayload.exitCode != 0 || withoutPayload.exitCode != 0) {
            state.SkipWithError("qxv info --json failed");
            return;
        }
        state.SetIterationTime(withPayload.seconds);
        stressSeconds += withPayload.seconds;
        headerSeconds += withoutPayload.seconds;
        stressPeak = std::max(stressPeak, withPayload.peakBytes);
        headerPeak = std::max(headerPeak, withoutPayload.peakBytes);
    }
    state.counters["file_MB"] =
        static_cast<double>(std::filesystem::file_size(qxvbench::StressPath())) / 1e6;
    state.counters["cores"] = QThread::idealThreadCount();
    state.counters["vs_header_only"] = stressSeconds / headerSeconds;
    state.counters["limit"] = 1.5;
    state.counters["peak_MB"] = stressPeak / 1e6;
    state.counters["extra_peak_MB"] = (stressPeak - headerPeak) / 1e6;
    state.counters["extra_peak_limit_MB"] = 50;
}
BENCHMARK(BM_InfoJsonOnStressFile)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
