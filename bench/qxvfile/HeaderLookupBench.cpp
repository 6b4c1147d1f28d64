// The header lookups of one load (view values, then six lookups for each of the 64 slots) on
// headers of 10k and 100k lines: through CFileStatut (given the header text, index once, look
// up), and through the literal line scan of every lookup, in the same run. Both start from the
// file's bytes already in memory and decode the header text from them, so they compare the
// lookups and nothing else; WholeLoad adds the file's reading (the program's load). Prints how each
// grows with the header's size: t(100k lines) / t(10k lines) is about 10 when the cost is linear.
//
// Usage: qxvfile_bench [Google Benchmark flags]

#include "CFileStatut.h"
#include "QxvHeader.h"
#include "QxvLoad.h"
#include "QxvRecords.h"
#include "QxvWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

std::u16string Num(long long value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

// A header of about `lines` lines: the layout section first, then numbered boxes (sections the
// viewer never reads), then the comments and alerts at the end, so lookups must see it all.
qxvtest::Bytes MakeHeader(int lines) {
    qxvtest::QxvWriter writer{u"[FMS]", u"Visible=-1", u"TText=1", u"Back=0", u"TypeFluo=5"};
    for (int slot = 0; slot < 64; ++slot) {
        const std::u16string n = Num(slot);
        writer.Key(u"ImgSize" + n, u"1000;2000");
        writer.Key(u"Loc" + n, u"10;20");
        writer.Key(u"Pos" + n, u"0;0;100;100");
    }
    int written = 1 + 4 + 64 * 3;
    for (int box = 0; written < lines - 70; ++box) {
        writer.Line(u"[BOX" + Num(box) + u"]").Key(u"Count", u"8");
        written += 2;
        for (int entry = 0; entry < 8 && written < lines - 70; ++entry, ++written) {
            writer.Key(u"Entry" + Num(entry),
                       u"C:\\Images\\patient\\" + Num(box * 8 + entry) + u".jpg");
        }
    }
    writer.Line(u"[COMMENT]");
    for (int slot = 0; slot < 64; slot += 2) {
        writer.Key(u"Box" + Num(slot), u"note\t\tsecond line");
    }
    writer.Line(u"[ALERTS]").Key(u"Box3", u"1");
    return writer.Build();
}

// The (section, key) pairs one load asks for, in order.
std::vector<std::pair<std::u16string, std::u16string>> LoadLookups() {
    std::vector<std::pair<std::u16string, std::u16string>> lookups = {{u"[FMS]", u"TText="},
                                                                      {u"[FMS]", u"Visible="},
                                                                      {u"[FMS]", u"Back="},
                                                                      {u"[FMS]", u"TypeFluo="}};
    for (int slot = 0; slot < 64; ++slot) {
        const std::u16string n = Num(slot);
        lookups.insert(lookups.end(), {{u"[ALERTS]", u"Box" + n + u"="},
                                       {u"[FMS]", u"ImgSize" + n + u"="},
                                       {u"[FMS]", u"Lib" + n + u"="},
                                       {u"[FMS]", u"Loc" + n + u"="},
                                       {u"[FMS]", u"Pos" + n + u"="},
                                       {u"[COMMENT]", u"Box" + n + u"="}});
    }
    return lookups;
}

struct Fixture {
    qxvtest::TempDir dir;
    std::map<int, std::filesystem::path> files;
    std::map<int, qxvtest::Bytes> bytes;

    const std::filesystem::path& File(int lines) {
        if (!files.count(lines)) {
            bytes[lines] = MakeHeader(lines);
            files[lines] = dir / ("header-" + std::to_string(lines) + ".qxv");
            qxvtest::WriteBytes(files[lines], bytes[lines]);
        }
        return files[lines];
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void Indexed(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const std::filesystem::path& path = Shared().File(lines);
    const qxvtest::Bytes& bytes = Shared().bytes[lines];
    const auto lookups = LoadLookups();
    for (auto _ : state) {
        // A fresh reader each load: decoding the text and indexing it are counted.
        CFileStatut reader;
        reader.SetHeaderText(qxv::HeaderTextFromBytes(bytes));
        for (const auto& [section, key] : lookups) {
            benchmark::DoNotOptimize(reader.GetKeyValue(path, section, key));
        }
    }
    state.counters["lookups"] = static_cast<double>(lookups.size());
}

void Literal(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    Shared().File(lines);
    const qxvtest::Bytes& bytes = Shared().bytes[lines];
    const auto lookups = LoadLookups();
    for (auto _ : state) {
        const qxvtest::LiteralHeader header(bytes);
        for (const auto& [section, key] : lookups) {
            benchmark::DoNotOptimize(header.KeyValue(section, key));
        }
    }
}

void WholeLoad(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const std::filesystem::path& path = Shared().File(lines);
    for (auto _ : state) {
        benchmark::DoNotOptimize(qxv::LoadFile(path, qxv::LoadScope::HeaderAndImages));
    }
}

class Capture : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            seconds[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("Indexed", Indexed)
        ->Arg(10000)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Literal", Literal)
        ->Arg(10000)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("WholeLoad", WholeLoad)
        ->Arg(10000)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    Capture capture;
    benchmark::RunSpecifiedBenchmarks(&capture);
    benchmark::Shutdown();

    auto ratio = [&](const char* name) {
        const auto small = capture.seconds.find(std::string(name) + "/10000");
        const auto large = capture.seconds.find(std::string(name) + "/100000");
        if (small == capture.seconds.end() || large == capture.seconds.end()) {
            return;
        }
        std::printf("%-10s t(100k lines) / t(10k lines) = %5.1f\n", name,
                    large->second / small->second);
    };
    std::printf("\nGrowth of CPU time with the header's size (linear: about 10):\n");
    ratio("Indexed");
    ratio("Literal");
    ratio("WholeLoad");
    const auto indexed = capture.seconds.find("Indexed/100000");
    const auto literal = capture.seconds.find("Literal/100000");
    if (indexed != capture.seconds.end() && literal != capture.seconds.end()) {
        std::printf("At 100k lines the literal scan takes %.0f times as long as the index.\n",
                    literal->second / indexed->second);
    }
    return 0;
}
