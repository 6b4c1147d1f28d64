/*
 * Runs one command over many files in worker processes of this same program, and reports each file
 * as it ends. RunBatch parses the batch options into Settings; BatchRun::Run then walks the
 * inputs, drops files outside the shard or already ended in a resumed report, refuses files whose
 * outputs would collide, and sorts the rest largest first. Loop hands each file to an idle worker
 * over a socket and polls the signal pipe and every worker's channel and output pipes. Finish
 * moves a file's output from its partial folder into place and writes one JSON line to the report.
 * Signal handlers only write into a pipe that Loop reads, and once no file is left a token pipe
 * lends idle job slots' cores to the workers still running.
 */
#include "QxvBatch.h"

#include "QxvBatchFiles.h"
#include "QxvBatchProgress.h"
#include "QxvBatchWorker.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <set>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qxvtool {

namespace fs = std::filesystem;
using batch::InputFile;

namespace {

// The options every batch form has, beside the command's own.
const BatchOption kRecursive{"recursive", nullptr};
const BatchOption kJobs{"jobs", "N"};
const BatchOption kReport{"report", "FILE.jsonl"};
const BatchOption kResume{"resume", "FILE.jsonl"};
const BatchOption kShard{"shard", "K/N"};
const BatchOption kQuiet{"quiet", nullptr};
const BatchOption kFollowSymlinks{"follow-symlinks", nullptr};
// Any of these long names on the command line makes IsBatchInvocation choose the batch form, even
// with a single FILE.
const BatchOption kBatchOptions[] = {kRecursive, kJobs,  kReport,        kResume,
                                     kShard,     kQuiet, kFollowSymlinks};
// Only these three options have a one-letter form. IsBatchInvocation tests the second character of
// any single-dash word against them, so "-rq" counts as batch.
constexpr char kShortRecursive = 'r';
constexpr char kShortJobs = 'j';
constexpr char kShortQuiet = 'q';
// Upper bound for -j. ParseSettings rejects 0, negative values, non-numbers and anything above
// this.
constexpr int kMostJobs = 1024;

// Printed after the form's usage and its own details when -h or --help is given.
constexpr char kBatchOptionsHelp[] =
    "Several FILEs or folders, or any of these options, run the command over each file in\n"
    "worker processes, several at once, the largest files first. The output of a file goes\n"
    "under OUT at the file's path below the folder walked (its name for a FILE given), plus\n"
    "the suffix shown.\n\n"
    "  -r, --recursive        walk the folders given: files named *.qxv in any case, and\n"
    "                         files that begin as a QXV file\n"
    "  --follow-symlinks      also follow links that lead out of a folder walked\n"
    "  -j, --jobs N           N files at once (default: one per core)\n"
    "  --report FILE.jsonl    one JSON line per file as it ends: path, size, status, exit,\n"
    "                         findings or reason, outputs, seconds\n"
    "  --resume FILE.jsonl    skip the files that report holds as ended; new lines are\n"
    "                         added to it unless --report names another\n"
    "  --shard K/N            only the files whose relative path hashes to shard K of N\n"
    "  -q, --quiet            no progress bar and no summary line\n\n"
    "Exit status: 0 every file done, 3 some with findings, 1 some refused or failed, 2 usage,\n"
    "130 or 143 interrupted (SIGINT, SIGTERM): a file in flight leaves no output and no line.\n";

// Child output beyond this is dropped: a file's findings are far smaller.
constexpr std::size_t kMostChildOutput = std::size_t{16} << 20;
// Beside each output while it is written; a folder of this name is never an output.
constexpr char kPartialPrefix[] = ".qxv-partial-";

// --- signals: the handler only writes the signal's number into a pipe the loop polls. ---

int g_signalPipe[2] = {-1, -1};

// Runs inside a signal handler, so it makes one write call and nothing else. errno is restored
// because the interrupted code may be about to read it. The pipe is non-blocking, so if it is full
// the byte is dropped rather than blocking the handler.
extern "C" void NoteSignal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

// Both ends are close-on-exec, so no worker keeps them after execv. With SIGCHLD caught, ended
// children stay unreaped until Reap or StopWorkers calls waitpid.
bool InstallSignalPipe() {
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    // SA_RESTART resumes most interrupted blocking calls. Loop still handles an EINTR from poll.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGCHLD}) {
        ::sigaction(signal, &action, nullptr);
    }
    return true;
}

// Used as the default -j: one job per core this process may run on.
int ProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    return std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)) > 0
               ? static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN))
               : 1;
}

// Both directions go through Qt's file-name encoding, so argument paths and printed paths use the
// same conversion.
fs::path PathOf(const QString& argument) {
    return fs::path(QFile::encodeName(argument).toStdString());
}

QString TextOf(const fs::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

// --- the batch options as the user wrote them ---

bool TakesValue(std::span<const BatchOption> options, QStringView name) {
    // True only for options declared with a value name. IsBatchInvocation uses this to skip the
    // word that follows such an option.
    return std::any_of(options.begin(), options.end(), [&](const BatchOption& option) {
        return option.valueName != nullptr && name == QLatin1String(option.name);
    });
}

// Matches any listed option, whether it takes a value or not.
bool Names(std::span<const BatchOption> options, QStringView name) {
    return std::any_of(options.begin(), options.end(), [&](const BatchOption& option) {
        return name == QLatin1String(option.name);
    });
}

// Everything ParseSettings reads from the command line. BatchRun keeps its own copy.
struct Settings {
    std::vector<fs::path> inputs;
    // Set only when the form writes output; it is the last positional argument.
    std::optional<fs::path> outputRoot;
    batch::WalkOptions walk;
    // Replaced by ProcessorCount() or by -j in ParseSettings.
    int jobs = 1;
    std::optional<fs::path> report;
    std::optional<fs::path> resume;
    std::optional<batch::Shard> shard;
    bool quiet = false;
    // True only if the command's own or forwarded options declare one named "force" and it is
    // given.
    bool replaceFolders = false;
    // What form.setup derived from the parser: the child's options, the output suffix, trailing
    // arguments, and how child output is shown.
    BatchSetup setup;
    // The forwarded options, rebuilt as "--name" words (each followed by its value if it takes
    // one) to pass to every worker request.
    QStringList forwarded;
};

// Always answers kUsage, so a caller can return it as the exit status.
int BatchUsageError(const ToolCommand& command, const BatchForm& form, const QString& problem) {
    WriteErrorLine(QStringLiteral("qxv %1: %2\nUsage: %3")
                       .arg(QLatin1String(command.name), problem, QLatin1String(form.usage)));
    return kUsage;
}

// Descriptions are left empty because kBatchOptionsHelp and form.details carry the help text.
void AddOptions(QCommandLineParser& parser, std::span<const BatchOption> options) {
    for (const BatchOption& option : options) {
        QStringList names{QLatin1String(option.name)};
        if (std::strcmp(option.name, kRecursive.name) == 0) {
            names.prepend(QString(QLatin1Char(kShortRecursive)));
        } else if (std::strcmp(option.name, kJobs.name) == 0) {
            names.prepend(QString(QLatin1Char(kShortJobs)));
        } else if (std::strcmp(option.name, kQuiet.name) == 0) {
            names.prepend(QString(QLatin1Char(kShortQuiet)));
        }
        parser.addOption(option.valueName != nullptr
                             ? QCommandLineOption(names, QString(), QLatin1String(option.valueName))
                             : QCommandLineOption(names, QString()));
    }
}

// Reads the arguments; answers the exit status when the run is over already (help, usage).
std::optional<int> ParseSettings(const ToolCommand& command, const BatchForm& form,
                                 const QStringList& arguments, Settings& settings) {
    QCommandLineParser parser;
    // Lets several one-letter flags share one dash, as in "-rq".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    AddOptions(parser, kBatchOptions);
    AddOptions(parser, form.forwardedOptions);
    AddOptions(parser, form.ownOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    parser.addOption(help);
    // parse() reports errors instead of exiting, so they go out through BatchUsageError with the
    // usage line.
    if (!parser.parse(arguments)) {
        return BatchUsageError(command, form, parser.errorText());
    }
    if (parser.isSet(help)) {
        WriteOut(QStringLiteral("Usage: %1\n\n%2\n%3")
                     .arg(QLatin1String(form.usage), QString::fromUtf8(form.details),
                          QLatin1String(kBatchOptionsHelp)));
        return kDone;
    }
    // parse() takes the first argument as the program, so the command's name is the first
    // positional argument.
    QStringList positional = parser.positionalArguments();
    positional.removeFirst(); // the command's name
    const bool hasOutput = form.output != BatchOutput::None;
    // With output, at least one input plus OUT. For example "qxv cmd a.qxv out" gives the
    // positionals a.qxv and out.
    if (positional.size() < (hasOutput ? 2 : 1)) {
        return BatchUsageError(command, form,
                               hasOutput ? QStringLiteral("give FILEs or folders, then OUT.")
                                         : QStringLiteral("give FILEs or folders."));
    }
    if (hasOutput) {
        settings.outputRoot = PathOf(positional.takeLast());
    }
    for (const QString& input : positional) {
        settings.inputs.push_back(PathOf(input));
    }
    settings.walk.recursive = parser.isSet(QLatin1String(kRecursive.name));
    settings.walk.followSymlinks = parser.isSet(QLatin1String(kFollowSymlinks.name));
    settings.quiet = parser.isSet(QLatin1String(kQuiet.name));
    settings.replaceFolders = parser.isSet(QStringLiteral("force"));
    // One job per usable core unless -j says otherwise.
    settings.jobs = ProcessorCount();
    if (parser.isSet(QLatin1String(kJobs.name))) {
        bool ok = false;
        settings.jobs = parser.value(QLatin1String(kJobs.name)).toInt(&ok);
        // For example "-j 0", "-j x" and "-j 2000" are all usage errors.
        if (!ok || settings.jobs < 1 || settings.jobs > kMostJobs) {
            return BatchUsageError(command, form,
                                   QStringLiteral("-j N must be between 1 and %1.").arg(kMostJobs));
        }
    }
    if (parser.isSet(QLatin1String(kShard.name))) {
        settings.shard = batch::ParseShard(parser.value(QLatin1String(kShard.name)).toStdString());
        if (!settings.shard) {
            return BatchUsageError(
                command, form, QStringLiteral("--shard K/N needs whole numbers with 1 <= K <= N."));
        }
    }
    if (parser.isSet(QLatin1String(kReport.name))) {
        settings.report = PathOf(parser.value(QLatin1String(kReport.name)));
    }
    if (parser.isSet(QLatin1String(kResume.name))) {
        settings.resume = PathOf(parser.value(QLatin1String(kResume.name)));
    }
    // A flag is passed once. A valued option is passed once per value, so "--foo a --foo b"
    // becomes four words for the worker.
    for (const BatchOption& option : form.forwardedOptions) {
        const QString name = QLatin1String(option.name);
        if (!parser.isSet(name)) {
            continue;
        }
        if (option.valueName == nullptr) {
            settings.forwarded << QStringLiteral("--") + name;
            continue;
        }
        for (const QString& value : parser.values(name)) {
            settings.forwarded << QStringLiteral("--") + name << value;
        }
    }
    // The form reads its own options here. A non-empty problem is treated as a usage error like
    // the others.
    settings.setup = form.setup(parser);
    if (!settings.setup.problem.isEmpty()) {
        return BatchUsageError(command, form, settings.setup.problem);
    }
    // No early exit status: the caller goes on to run the batch.
    return std::nullopt;
}

// --- one file's run ---

// Each line of a file's standard output after the file's path, so that lines stay attributed
// when several files print.
QByteArray PathBeforeEachLine(const QString& path, const QByteArray& out) {
    // Empty lines are dropped. For path "a.qxv" and output "x\n\ny" the result is "a.qxv:
    // x\na.qxv: y\n".
    const QByteArray prefix = ToUtf8(path) + ": ";
    QByteArray text;
    for (const QByteArray& line : out.split('\n')) {
        if (!line.isEmpty()) {
            text += prefix + line + '\n';
        }
    }
    return text;
}

enum class FileStatus { Done, Findings, Failed };

// Every other exit is a failure: kUsage, kUnreadable, and 128 plus a signal number.
FileStatus StatusOf(int exitCode) {
    switch (exitCode) {
    case kDone:
        return FileStatus::Done;
    case kFindings:
        return FileStatus::Findings;
    default:
        return FileStatus::Failed;
    }
}

const char* StatusName(FileStatus status) {
    switch (status) {
    case FileStatus::Done:
        return "done";
    case FileStatus::Findings:
        return "findings";
    case FileStatus::Failed:
        break;
    }
    return "failed";
}

// One file's run in a worker.
struct Job {
    // Points into m_files, which must not be reallocated while any job is running. Run replaces
    // m_files only before Loop starts.
    const InputFile* input = nullptr;
    // The worker's standard output and error for this file, filled by Drain while the file runs.
    QByteArray out;
    QByteArray err;
    // The three paths are empty when the form writes no output. The worker writes partialOutput,
    // and PlaceOutput renames it to finalOutput.
    fs::path finalOutput;
    fs::path partialFolder;
    fs::path partialOutput;
    // Taken in Launch. The report's "seconds" value is measured from here.
    std::chrono::steady_clock::time_point start;
};

// How a file's run ended: the worker's answer, or the wait status of a worker that ended first.
struct JobEnd {
    // Set when the worker answered over its channel; waitStatus is then unused.
    std::optional<int> answer;
    int waitStatus = 0;
};

// A worker process (QxvBatchWorker.h) and the file it runs, if any.
struct Worker {
    // The channel is this side of a socket pair; outFd and errFd are the read ends of the worker's
    // stdout and stderr pipes. Each is -1 once closed.
    pid_t pid = -1;
    int channel = -1;
    int outFd = -1;
    int errFd = -1;
    // Present while a file is running on this worker.
    std::optional<Job> job;
    // Set once waitpid has reaped the process.
    std::optional<int> waitStatus;

    // A worker counts as ended only when it has been reaped and all three descriptors have reached
    // their end, so all of its output has been read before its file is finished and the worker is
    // dropped.
    bool Ended() const { return waitStatus && channel < 0 && outFd < 0 && errFd < 0; }
};

// Setting the descriptor to -1 makes a repeated close do nothing and makes poll skip it.
void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Reads what is there; closes the descriptor at its end.
void Drain(int& fd, QByteArray& into) {
    // Reads in 64 KiB chunks. Once the buffer holds 16 MiB, further chunks are still read but
    // thrown away, so the child never blocks on a full pipe. The buffer can exceed the limit by at
    // most one chunk.
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            if (into.size() < static_cast<qsizetype>(kMostChildOutput)) {
                into.append(buffer, got);
            }
            if (static_cast<std::size_t>(got) < sizeof buffer) {
                return; // a pipe gives all it holds at once: it is empty now
            }
            continue;
        }
        // An interrupted read is simply retried.
        if (got < 0 && (errno == EINTR)) {
            continue;
        }
        // The descriptor is non-blocking, so an empty pipe is reported as EAGAIN rather than
        // waiting.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        // End of file (got == 0) or any other error: the writer is gone, and the descriptor is
        // closed so poll stops watching it.
        CloseFd(fd);
        return;
    }
}

// A plain file, or a path that cannot be checked, is listed as it is. A folder lists every regular
// file beneath it, sorted, so report lines come out in a stable order.
std::vector<std::string> ListOutputs(const fs::path& output) {
    std::vector<std::string> outputs;
    std::error_code error;
    if (!fs::is_directory(output, error)) {
        outputs.push_back(output.string());
        return outputs;
    }
    for (fs::recursive_directory_iterator it(output, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file(error)) {
            outputs.push_back(it->path().string());
        }
    }
    std::sort(outputs.begin(), outputs.end());
    return outputs;
}

class BatchRun {
public:
    // The progress bar is drawn only when not quiet and stderr is a terminal. Whether stdout is a
    // terminal decides whether Finish clears the bar before printing.
    BatchRun(const ToolCommand& command, const BatchForm& form, Settings settings)
        : m_command(command), m_form(form), m_settings(std::move(settings)),
          m_bar(!m_settings.quiet && ::isatty(STDERR_FILENO) == 1),
          m_outputIsTerminal(::isatty(STDOUT_FILENO) == 1) {}

    int Run();

private:
    bool OpenReport();
    void PlanFiles();
    void Launch(const InputFile& input);
    Worker* IdleWorker();
    bool StartWorker();
    bool OpenTokenPipe();
    void GiveIdleSlotsTokens();
    void Loop();
    void TakeSignals();
    void ReadWorkers(const std::vector<pollfd>& polled);
    void Reap();
    void StopWorkers();
    void Finish(Job& job, const JobEnd& end);
    void Abandon(Job& job);
    std::optional<QString> PlaceOutput(Job& job);
    void WriteLine(const QJsonObject& line);
    void Record(const QString& path, std::uintmax_t size, int exitCode, QJsonObject details);
    void RefuseBeforeRun(const InputFile& input, const QString& reason);
    void Progressed();
    int Summary();

    const ToolCommand& m_command;
    const BatchForm& m_form;
    Settings m_settings;
    batch::ProgressBar m_bar;
    bool m_outputIsTerminal = false;
    batch::Progress m_progress;
    // This program's own executable, read from /proc/self/exe; each worker runs it.
    std::string m_program;
    // -1 when neither --report nor --resume is given; WriteLine then writes nothing.
    int m_reportFd = -1;
    std::vector<InputFile> m_files;
    std::vector<batch::WalkProblem> m_walkProblems;
    // Path text to exit code of files the resumed report lists as ended.
    std::map<std::string, int> m_endedBefore;
    std::vector<Worker> m_workers;
    // Index in m_files of the next file to hand to a worker.
    std::size_t m_next = 0;
    // The first SIGINT or SIGTERM received. Once set, no new file starts and running files leave
    // no line.
    int m_signal = 0;
    bool m_childEnded = false; // SIGCHLD came since the last Reap
    // Set when a worker exits with kUsage. Loop then starts no more files, and Summary returns
    // kUsage.
    bool m_usageStop = false;
    // Per-status counts, including the files skipped on resume.
    std::map<FileStatus, std::uint64_t> m_counts;
    std::uint64_t m_skipped = 0;
    bool m_reportFailed = false;
    bool m_workerFailed = false;
    // The tokens of job slots left with no file (ProbeTokens.h): read end, write end.
    int m_tokenPipe[2] = {-1, -1};
    // Total tokens written over the whole run. It never goes down, which keeps the total at or
    // below `jobs`.
    int m_tokensGiven = 0;
};

// The report is --report if given, otherwise the --resume file.
bool BatchRun::OpenReport() {
    const std::optional<fs::path>& path = m_settings.report ? m_settings.report : m_settings.resume;
    if (!path) {
        return true;
    }
    // Resuming into the same report adds to it; a new report starts empty.
    const bool append = m_settings.resume && fs::path(*path) == *m_settings.resume;
    m_reportFd =
        ::open(path->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666);
    if (m_reportFd < 0) {
        WriteErrorLine(QStringLiteral("qxv %1: cannot write the report %2: %3")
                           .arg(QLatin1String(m_command.name), TextOf(*path),
                                QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    if (append) {
        // A line cut short by a kill is closed, so that the next line stands alone.
        const off_t end = ::lseek(m_reportFd, 0, SEEK_END);
        // The default '\n' means an empty file, or a failed pread, adds nothing.
        char last = '\n';
        if (end > 0 && ::pread(m_reportFd, &last, 1, end - 1) == 1 && last != '\n') {
            [[maybe_unused]] const ssize_t written = ::write(m_reportFd, "\n", 1);
        }
    }
    return true;
}

// Must run after ReadEndedFiles, because the resume skip relies on m_endedBefore.
void BatchRun::PlanFiles() {
    batch::WalkResult walked = batch::CollectFiles(m_settings.inputs, m_settings.walk);
    m_walkProblems = std::move(walked.problems);
    for (InputFile& file : walked.files) {
        // Shard membership is decided by the file's relative path, so the same tree splits the
        // same way on every run.
        if (m_settings.shard && !batch::InShard(file.relative, *m_settings.shard)) {
            continue;
        }
        // Looked up by the same path text that Record writes as "path".
        const auto before = m_endedBefore.find(TextOf(file.path).toStdString());
        if (before != m_endedBefore.end()) {
            ++m_skipped;
            // A skipped file is counted under the status it had before, so the summary still
            // covers it.
            ++m_counts[StatusOf(before->second)];
            continue;
        }
        m_files.push_back(std::move(file));
    }
    // Progress totals cover only the files this run will attempt. Files refused later by
    // RefuseBeforeRun are still counted as done, so the totals match.
    for (const InputFile& file : m_files) {
        ++m_progress.filesTotal;
        m_progress.bytesTotal += file.size;
    }
}

void BatchRun::WriteLine(const QJsonObject& line) {
    if (m_reportFd < 0) {
        return;
    }
    // One write per line: a kill loses whole lines only, and never mixes two.
    const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    // write may accept only part of the buffer, so the loop continues from where the last write
    // stopped.
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t written = ::write(m_reportFd, bytes.constData() + at,
                                        static_cast<std::size_t>(bytes.size() - at));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // The error is shown only for the first failure. m_reportFailed also turns the exit status
        // into kUnreadable.
        if (written <= 0) {
            if (!m_reportFailed) {
                m_bar.Message(QStringLiteral("qxv %1: cannot write the report: %2\n")
                                  .arg(QLatin1String(m_command.name),
                                       QString::fromLocal8Bit(std::strerror(errno)))
                                  .toStdString());
            }
            m_reportFailed = true;
            return;
        }
        at += written;
    }
}

// The keys in details are added after path, size, status and exit, and replace any of these that
// share a name.
void BatchRun::Record(const QString& path, std::uintmax_t size, int exitCode, QJsonObject details) {
    const FileStatus status = StatusOf(exitCode);
    ++m_counts[status];
    QJsonObject line{{"path", path},
                     {"size", static_cast<double>(size)},
                     {"status", QLatin1String(StatusName(status))},
                     {"exit", exitCode}};
    for (auto it = details.begin(); it != details.end(); ++it) {
        line.insert(it.key(), it.value());
    }
    WriteLine(line);
}

// The file counts as failed with kUnreadable and as done for progress, so the bar still reaches
// its total.
void BatchRun::RefuseBeforeRun(const InputFile& input, const QString& reason) {
    m_bar.Message((reason + QLatin1Char('\n')).toStdString());
    Record(TextOf(input.path), input.size, kUnreadable,
           {{"reason", reason}, {"outputs", QJsonArray()}, {"seconds", 0}});
    ++m_progress.filesDone;
    ++m_progress.failures;
    m_progress.bytesDone += input.size;
}

void BatchRun::Launch(const InputFile& input) {
    Job job;
    job.input = &input;
    job.start = std::chrono::steady_clock::now();
    // The words after the command's name are: the child options, the forwarded options, "--" so a
    // path starting with '-' is not read as an option, the input, the partial output if any, and
    // the trailing arguments.
    QStringList arguments{QLatin1String(m_command.name)};
    arguments << m_settings.setup.childOptions << m_settings.forwarded << QStringLiteral("--")
              << TextOf(input.path);
    if (m_settings.outputRoot) {
        // For example OUT "out", relative path "a/b.qxv" and suffix ".json" give out/a/b.qxv.json,
        // the partial folder out/a/.qxv-partial-b.qxv.json, and inside it b.qxv.json.
        job.finalOutput = *m_settings.outputRoot /
                          fs::path(input.relative + m_settings.setup.outputSuffix.toStdString());
        job.partialFolder =
            job.finalOutput.parent_path() / (kPartialPrefix + job.finalOutput.filename().string());
        job.partialOutput = job.partialFolder / job.finalOutput.filename();
        std::error_code error;
        // Only a folder output is refused when it already exists. A file output is replaced by the
        // rename in PlaceOutput.
        if (m_form.output == BatchOutput::Folder && !m_settings.replaceFolders &&
            fs::exists(job.finalOutput, error)) {
            RefuseBeforeRun(input,
                            QStringLiteral("qxv %1: %2 exists already (--force replaces it).")
                                .arg(QLatin1String(m_command.name), TextOf(job.finalOutput)));
            return;
        }
        // What a killed run left half written is dropped before starting again.
        fs::remove_all(job.partialFolder, error);
        // This also creates the parent folders of the final output, since the partial folder sits
        // beside it.
        fs::create_directories(job.partialFolder, error);
        if (error) {
            RefuseBeforeRun(input,
                            QStringLiteral("qxv %1: cannot create %2: %3")
                                .arg(QLatin1String(m_command.name), TextOf(job.partialFolder),
                                     QString::fromStdString(error.message())));
            return;
        }
        arguments << TextOf(job.partialOutput);
    }
    arguments << m_settings.setup.trailingArguments;

    // The request carries a full argv, starting with this program's own path.
    arguments.prepend(QString::fromStdString(m_program));
    // A worker that ended while idle (killed from outside) refuses the request: the file goes
    // to another one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Worker* worker = IdleWorker();
        if (worker == nullptr) {
            if (!StartWorker()) {
                break;
            }
            worker = &m_workers.back();
        }
        if (batch::SendRequest(worker->channel, arguments)) {
            worker->job = std::move(job);
            return;
        }
        CloseFd(worker->channel);
    }
    RefuseBeforeRun(input, QStringLiteral("qxv %1: cannot start a process: %2")
                               .arg(QLatin1String(m_command.name),
                                    QString::fromLocal8Bit(std::strerror(errno))));
    // Clears the partial folder that was just created for this file.
    Abandon(job);
}

// The first worker with no file that has not been reaped and whose channel is still open.
Worker* BatchRun::IdleWorker() {
    for (Worker& worker : m_workers) {
        if (!worker.job && !worker.waitStatus && worker.channel >= 0) {
            return &worker;
        }
    }
    return nullptr;
}

bool BatchRun::StartWorker() {
    // Everything the child needs is prepared before fork: after it, only system calls.
    std::string workerArgument = batch::kWorkerArgument;
    std::string commandName = m_command.name;
    // The worker runs this program with batch::kWorkerArgument and the command's name. The request
    // then supplies the file.
    std::vector<char*> argv{m_program.data(), workerArgument.data(), commandName.data(), nullptr};
    int channel[2];
    int outPipe[2];
    int errPipe[2];
    // All six ends are close-on-exec, so a new worker never holds the ends of earlier workers.
    // Otherwise those workers' pipes would never reach end of file.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
        return false;
    }
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return false;
    }
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        for (const int fd : {channel[0], channel[1], outPipe[0], outPipe[1]}) {
            ::close(fd);
        }
        return false;
    }
    // Taken before fork. If the parent has died before prctl takes effect, getppid differs and the
    // child leaves at once.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The worker dies with its parent, so a killed run leaves no worker behind.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(kUnreadable);
        }
        // Until execv the child still shares the parent's signal pipe. Default handlers keep its
        // signals from writing into that pipe.
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        for (const int signal : {SIGINT, SIGTERM, SIGCHLD}) {
            ::sigaction(signal, &byDefault, nullptr);
        }
        // The worker never reads the terminal. dup2 leaves the new descriptors without
        // close-on-exec, so they survive execv.
        const int nothing = ::open("/dev/null", O_RDONLY);
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        // dup2 onto the same descriptor changes nothing and would leave close-on-exec set, so the
        // flag is cleared by hand instead.
        if (channel[1] == batch::kWorkerChannelFd) {
            ::fcntl(channel[1], F_SETFD, 0);
        } else {
            ::dup2(channel[1], batch::kWorkerChannelFd);
        }
        // The token pipe sits above the fds set here (OpenTokenPipe), so none is overwritten.
        if (m_tokenPipe[0] >= 0) {
            ::dup2(m_tokenPipe[0], batch::kWorkerTokenReadFd);
            ::dup2(m_tokenPipe[1], batch::kWorkerTokenWriteFd);
        }
        ::execv(argv[0], argv.data());
        ::_exit(kUnreadable);
    }
    // fork's errno is saved before the close calls can change it; Launch reports it.
    const int saved = errno;
    ::close(channel[1]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // The child's ends are already closed in the parent, so a worker's pipes reach end of file
    // when it exits.
    if (pid < 0) {
        ::close(channel[0]);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        errno = saved;
        return false;
    }
    Worker worker;
    worker.pid = pid;
    worker.channel = channel[0];
    worker.outFd = outPipe[0];
    worker.errFd = errPipe[0];
    ::fcntl(worker.outFd, F_SETFL, O_NONBLOCK);
    ::fcntl(worker.errFd, F_SETFL, O_NONBLOCK);
    m_workers.push_back(std::move(worker));
    return true;
}

bool BatchRun::OpenTokenPipe() {
    // Kept above the fds a worker's are moved to, so that moving one cannot overwrite another.
    // Neither end ever waits: a token is there or not, and a pipe holds far more than `jobs`.
    constexpr int kAboveWorkerFds = 10;
    // O_NONBLOCK belongs to the open pipe itself, so the duplicates made below keep it.
    int made[2];
    if (::pipe2(made, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    for (int end = 0; end < 2; ++end) {
        // Gets the lowest free descriptor at or above 10.
        m_tokenPipe[end] = ::fcntl(made[end], F_DUPFD_CLOEXEC, kAboveWorkerFds);
        ::close(made[end]);
    }
    // Either both ends exist or neither does. Callers test m_tokenPipe[0] or [1] for this.
    if (m_tokenPipe[0] < 0 || m_tokenPipe[1] < 0) {
        for (int& fd : m_tokenPipe) {
            CloseFd(fd);
        }
        return false;
    }
    return true;
}

// Once no file is left to hand out, each job slot without a file gives its core to the files
// still being checked: one token each, so that at most `jobs` cores stay busy.
void BatchRun::GiveIdleSlotsTokens() {
    // Tokens are given only once every file has been handed out.
    if (m_tokenPipe[1] < 0 || m_next < m_files.size()) {
        return;
    }
    // For example with jobs 8 and 3 workers busy, 5 tokens are written. When only 1 is busy, 2
    // more follow, for 7 in total. Busy workers plus tokens never exceed 8.
    const auto busy = std::count_if(m_workers.begin(), m_workers.end(),
                                    [](const Worker& worker) { return worker.job.has_value(); });
    const char token = '+';
    // A failed write (a full pipe) ends the loop; the slots left over are tried again on the next
    // pass.
    while (m_tokensGiven < m_settings.jobs - static_cast<int>(busy) &&
           ::write(m_tokenPipe[1], &token, 1) == 1) {
        ++m_tokensGiven;
    }
}

// WNOHANG: a worker still running is left alone. Called only after a SIGCHLD was seen.
void BatchRun::Reap() {
    for (Worker& worker : m_workers) {
        int status = 0;
        if (!worker.waitStatus && ::waitpid(worker.pid, &status, WNOHANG) == worker.pid) {
            worker.waitStatus = status;
        }
    }
}

// Does nothing when the form writes no output.
void BatchRun::Abandon(Job& job) {
    std::error_code error;
    if (!job.partialFolder.empty()) {
        fs::remove_all(job.partialFolder, error);
    }
}

std::optional<QString> BatchRun::PlaceOutput(Job& job) {
    std::error_code error;
    // rename cannot replace a non-empty folder, so an existing folder output is removed first.
    if (m_form.output == BatchOutput::Folder && fs::exists(job.finalOutput, error)) {
        fs::remove_all(job.finalOutput, error); // --force: checked before the run
    }
    fs::rename(job.partialOutput, job.finalOutput, error);
    if (error) {
        return QStringLiteral("qxv %1: cannot move the output to %2: %3")
            .arg(QLatin1String(m_command.name), TextOf(job.finalOutput),
                 QString::fromStdString(error.message()));
    }
    // The partial folder is empty after the rename. An error removing it is ignored.
    fs::remove_all(job.partialFolder, error);
    return std::nullopt;
}

void BatchRun::Finish(Job& job, const JobEnd& end) {
    const InputFile& input = *job.input;
    const int status = end.waitStatus;
    // After SIGINT or SIGTERM, a file in flight leaves no output and no report line, and it is not
    // counted.
    if (m_signal != 0) {
        Abandon(job);
        return;
    }
    // Stays kUnreadable if the wait status shows neither an exit nor a signal.
    int exitCode = kUnreadable;
    QString reason;
    if (end.answer) {
        exitCode = *end.answer;
    } else if (WIFEXITED(status)) {
        exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        // For example SIGKILL (9) gives 137 and a reason that names the signal.
        exitCode = 128 + WTERMSIG(status);
        reason = QStringLiteral("qxv %1: %2 ended the run of %3 (signal %4)")
                     .arg(QLatin1String(m_command.name),
                          QString::fromLocal8Bit(::strsignal(WTERMSIG(status))), TextOf(input.path))
                     .arg(WTERMSIG(status));
    }
    // Messages name the final output, not the name it had while being written.
    QString messages = QString::fromUtf8(job.err);
    if (!job.partialOutput.empty()) {
        messages.replace(TextOf(job.partialOutput), TextOf(job.finalOutput));
    }
    // The file gets no report line, and no new file starts.
    if (exitCode == kUsage) {
        // The options do not suit the command: every file would say the same.
        m_bar.Message(messages.toStdString());
        m_usageStop = true;
        Abandon(job);
        return;
    }
    QJsonArray outputs;
    // Output is moved into place only for done or findings. If the move fails, the file becomes
    // failed.
    if (m_settings.outputRoot && (exitCode == kDone || exitCode == kFindings)) {
        if (const std::optional<QString> problem = PlaceOutput(job)) {
            exitCode = kUnreadable;
            reason = *problem;
        } else {
            for (const std::string& output : ListOutputs(job.finalOutput)) {
                outputs.append(TextOf(output));
            }
        }
    }
    // A failed file leaves no partial output, including one whose move just failed.
    if (StatusOf(exitCode) == FileStatus::Failed) {
        Abandon(job);
    }
    if (!messages.isEmpty()) {
        m_bar.Message(messages.endsWith(QLatin1Char('\n')) ? messages.toStdString()
                                                           : messages.toStdString() + '\n');
    }
    if (!reason.isEmpty()) {
        m_bar.Message((reason + QLatin1Char('\n')).toStdString());
    }

    QJsonObject details;
    // The findings are taken from the worker's stdout only when it is a JSON object with a
    // "findings" array.
    const QJsonDocument printed = QJsonDocument::fromJson(job.out);
    if (printed.isObject() && printed.object().value("findings").isArray()) {
        details.insert("findings", printed.object().value("findings"));
    }
    // Shows the form's text rendering of the JSON if it is asked for and available, otherwise the
    // raw stdout. Either can be prefixed with the path on each line.
    if (!job.out.isEmpty() && !m_settings.setup.childOutputDropped) {
        QByteArray shown =
            m_settings.setup.childOutputAsText && m_form.textOfJson && printed.isObject()
                ? m_form.textOfJson(TextOf(input.path), printed.object())
                : job.out;
        if (m_settings.setup.childLinesWithPath) {
            shown = PathBeforeEachLine(TextOf(input.path), shown);
        }
        if (!shown.isEmpty()) {
            if (m_outputIsTerminal) {
                m_bar.Clear(); // the same terminal, most likely
            }
            WriteOut(shown);
        }
    }
    // A failed file's reason is the explicit reason if there is one, otherwise its stderr lines
    // joined by spaces. Other files list those lines as "messages".
    const QStringList lines = messages.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (StatusOf(exitCode) == FileStatus::Failed) {
        details.insert("reason", reason.isEmpty() ? lines.join(QLatin1Char(' ')) : reason);
    } else if (!lines.isEmpty()) {
        details.insert("messages", QJsonArray::fromStringList(lines));
    }
    details.insert("outputs", outputs);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - job.start).count();
    // Rounded to milliseconds: 1.23456 seconds becomes 1.235.
    details.insert("seconds", std::round(seconds * 1000) / 1000);
    Record(TextOf(input.path), input.size, exitCode, details);
    ++m_progress.filesDone;
    m_progress.bytesDone += input.size;
    if (StatusOf(exitCode) == FileStatus::Failed) {
        ++m_progress.failures;
    }
}

// The descriptors the loop waits on: the signal pipe first, then each worker's channel,
// standard output and error, in this order (ReadWorkers finds them so).
std::vector<pollfd> WatchedDescriptors(const std::vector<Worker>& workers) {
    // Worker i's channel, stdout and stderr are at indices 1+3i, 2+3i and 3+3i.
    std::vector<pollfd> watched{{g_signalPipe[0], POLLIN, 0}};
    for (const Worker& worker : workers) {
        for (const int fd : {worker.channel, worker.outFd, worker.errFd}) {
            watched.push_back({fd, POLLIN, 0}); // poll skips a negative descriptor
        }
    }
    return watched;
}

// POLLHUP and POLLERR count too, so a closed end is read to end of file and then closed.
bool Readable(const pollfd& polled) {
    return polled.fd >= 0 && (polled.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// Launches files while there is no signal or usage stop, files remain, and either a worker is idle
// or fewer than `jobs` workers exist.
void BatchRun::Loop() {
    while (true) {
        while (m_signal == 0 && !m_usageStop && m_next < m_files.size() &&
               (IdleWorker() != nullptr ||
                m_workers.size() < static_cast<std::size_t>(m_settings.jobs))) {
            Launch(m_files[m_next++]);
        }
        // Returns once no worker has a file. After a signal or a usage stop, files may still be
        // left unstarted.
        if (std::none_of(m_workers.begin(), m_workers.end(),
                         [](const Worker& worker) { return worker.job.has_value(); })) {
            return;
        }
        GiveIdleSlotsTokens();
        std::vector<pollfd> watched = WatchedDescriptors(m_workers);
        // While the bar is shown, poll wakes 1 ms after the next redraw is due; otherwise it waits
        // until something is readable.
        const int timeout =
            m_bar.Shown() ? static_cast<int>(m_bar.UntilNextRedraw().count()) + 1 : -1;
        // A signal during poll gives EINTR. Its byte stays in the pipe and is read on the next
        // pass.
        if (::poll(watched.data(), watched.size(), timeout) < 0) {
            if (errno != EINTR) {
                return;
            }
            watched = WatchedDescriptors(m_workers); // nothing polled: read nothing
        }
        if (Readable(watched.front())) {
            TakeSignals();
        }
        ReadWorkers(watched);
        m_bar.Update(m_progress);
    }
}

void BatchRun::TakeSignals() {
    unsigned char received[64];
    ssize_t got = 0;
    // The pipe is non-blocking, so the loop stops on EAGAIN once it is empty.
    while ((got = ::read(g_signalPipe[0], received, sizeof received)) > 0) {
        for (ssize_t i = 0; i < got; ++i) {
            if (received[i] == SIGCHLD) {
                m_childEnded = true;
            }
            // Only the first SIGINT or SIGTERM counts and forwards SIGTERM to every worker. Later
            // ones are ignored, so the exit status reflects the first.
            if ((received[i] == SIGINT || received[i] == SIGTERM) && m_signal == 0) {
                m_signal = received[i];
                for (const Worker& worker : m_workers) {
                    ::kill(worker.pid, SIGTERM);
                }
            }
        }
    }
}

// Takes in what the workers wrote and answered (`polled` as WatchedDescriptors made it), and
// ends the files whose worker answered or ended.
void BatchRun::ReadWorkers(const std::vector<pollfd>& polled) {
    QByteArray notAFile; // what a worker writes between files is dropped
    for (std::size_t i = 0; i < m_workers.size(); ++i) {
        Worker& worker = m_workers[i];
        // Indices match WatchedDescriptors only because m_workers does not change size before the
        // erase at the end of this method.
        const pollfd& channel = polled[1 + 3 * i];
        const pollfd& out = polled[2 + 3 * i];
        const pollfd& err = polled[3 + 3 * i];
        // Output goes into the running file's buffer through the member pointer, or into notAFile
        // while the worker is idle. notAFile is cleared after each call.
        const auto drain = [&worker, &notAFile](int& fd, QByteArray Job::*into) {
            if (fd >= 0) {
                Drain(fd, worker.job ? (*worker.job).*into : notAFile);
                notAFile.clear();
            }
        };
        if (Readable(out)) {
            drain(worker.outFd, &Job::out);
        }
        if (Readable(err)) {
            drain(worker.errFd, &Job::err);
        }
        // A channel closed earlier in this pass, or at its end, is not read.
        if (!Readable(channel) || worker.channel < 0) {
            continue;
        }
        const std::optional<int> answer = batch::ReceiveAnswer(worker.channel);
        if (!answer) {
            CloseFd(worker.channel); // the worker ended; Reap finds how
            continue;
        }
        // The file's output was written before its answer: it is in the pipes now.
        drain(worker.outFd, &Job::out);
        drain(worker.errFd, &Job::err);
        if (worker.job) {
            // The wait status is unused when an answer is present.
            Finish(*worker.job, JobEnd{answer, 0});
            worker.job.reset();
        }
    }
    if (m_childEnded) {
        m_childEnded = false;
        Reap();
    }
    // A worker that ended during a file is finished by its wait status. Ended() holds only after
    // all its output has been drained.
    for (Worker& worker : m_workers) {
        if (worker.Ended() && worker.job) {
            Finish(*worker.job, JobEnd{std::nullopt, *worker.waitStatus});
            worker.job.reset();
        }
    }
    // Ended workers are dropped, busy or idle. Loop starts new ones as it needs them.
    std::erase_if(m_workers, [](const Worker& worker) { return worker.Ended(); });
}

// Closes the channels, so that the workers end, and waits for them. A worker that does not end
// cleanly (a sanitizer's report at exit, a crash on the way out) fails the run.
void BatchRun::StopWorkers() {
    for (Worker& worker : m_workers) {
        CloseFd(worker.channel);
    }
    // Both pipes are read to end of file so a worker never blocks on a write while exiting. stdout
    // is thrown away; stderr is kept for the message.
    for (Worker& worker : m_workers) {
        QByteArray left;
        while (worker.outFd >= 0 || worker.errFd >= 0) {
            std::vector<pollfd> watched;
            for (const int fd : {worker.outFd, worker.errFd}) {
                if (fd >= 0) {
                    watched.push_back({fd, POLLIN, 0});
                }
            }
            if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) {
                break;
            }
            QByteArray dropped;
            if (worker.outFd >= 0) {
                Drain(worker.outFd, dropped);
            }
            if (worker.errFd >= 0) {
                Drain(worker.errFd, left);
            }
        }
        int status = 0;
        // Blocking wait: by now the worker's pipes are closed.
        if (!worker.waitStatus && ::waitpid(worker.pid, &status, 0) == worker.pid) {
            worker.waitStatus = status;
        }
        const bool clean = worker.waitStatus && WIFEXITED(*worker.waitStatus) &&
                           WEXITSTATUS(*worker.waitStatus) == kDone;
        // After a signal, workers were sent SIGTERM, so a bad end is expected and not reported.
        if (!clean && m_signal == 0) {
            m_bar.Message(QStringLiteral("qxv %1: a worker process ended badly after its last "
                                         "file.\n%2")
                              .arg(QLatin1String(m_command.name), QString::fromUtf8(left))
                              .toStdString());
            m_workerFailed = true;
        }
    }
    m_workers.clear();
}

int BatchRun::Summary() {
    // These counts include files skipped on resume and folders the walk could not read.
    const std::uint64_t done = m_counts[FileStatus::Done];
    const std::uint64_t findings = m_counts[FileStatus::Findings];
    const std::uint64_t failed = m_counts[FileStatus::Failed];
    if (!m_settings.quiet) {
        QString text = QStringLiteral("qxv %1: %2 files: %3 done, %4 with findings, %5 failed")
                           .arg(QLatin1String(m_command.name))
                           .arg(done + findings + failed)
                           .arg(done)
                           .arg(findings)
                           .arg(failed);
        if (m_skipped > 0) {
            text += QStringLiteral(" (%1 ended in an earlier run)").arg(m_skipped);
        }
        if (m_signal != 0) {
            // Files refused before running count as done, so only files never finished remain.
            text += QStringLiteral("; interrupted, %1 not done")
                        .arg(m_progress.filesTotal - m_progress.filesDone);
        }
        WriteErrorLine(text);
    }
    // SIGINT (2) gives 130 and SIGTERM (15) gives 143. A signal outranks a usage stop, which
    // outranks failures, which outrank findings.
    if (m_signal != 0) {
        return 128 + m_signal;
    }
    if (m_usageStop) {
        return kUsage;
    }
    if (failed > 0 || m_reportFailed || m_workerFailed) {
        return kUnreadable;
    }
    return findings > 0 ? kFindings : kDone;
}

int BatchRun::Run() {
    char self[4096];
    // readlink does not add a NUL; `length` marks where the path ends.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0 || !InstallSignalPipe()) {
        WriteErrorLine(QStringLiteral("qxv %1: cannot start worker processes.")
                           .arg(QLatin1String(m_command.name)));
        return kUnreadable;
    }
    m_program.assign(self, static_cast<std::size_t>(length));
    // The resumed report is read before OpenReport may truncate or append to a report file.
    if (m_settings.resume) {
        std::optional<std::map<std::string, int>> ended = batch::ReadEndedFiles(*m_settings.resume);
        if (!ended) {
            WriteErrorLine(QStringLiteral("qxv %1: cannot read the report %2.")
                               .arg(QLatin1String(m_command.name), TextOf(*m_settings.resume)));
            return kUnreadable;
        }
        m_endedBefore = std::move(*ended);
    }
    if (!OpenReport()) {
        return kUnreadable;
    }
    PlanFiles();
    // Unreadable folders are recorded as failed lines but are not in the progress totals.
    for (const batch::WalkProblem& problem : m_walkProblems) {
        const QString reason = QStringLiteral("qxv %1: cannot read the folder %2: %3")
                                   .arg(QLatin1String(m_command.name), TextOf(problem.path),
                                        QString::fromStdString(problem.reason));
        m_bar.Message((reason + QLatin1Char('\n')).toStdString());
        Record(TextOf(problem.path), 0, kUnreadable,
               {{"reason", reason}, {"outputs", QJsonArray()}, {"seconds", 0}});
    }
    // The first file, in walk order, keeps an output path. For example inputs x and y that both
    // hold a.qxv give the same relative path, so the second is refused.
    std::set<fs::path> outputs;
    std::vector<InputFile> planned;
    for (InputFile& file : m_files) {
        // Two files of several folders given can share a relative path, hence an output.
        if (m_settings.outputRoot &&
            !outputs
                 .insert(*m_settings.outputRoot /
                         (file.relative + m_settings.setup.outputSuffix.toStdString()))
                 .second) {
            RefuseBeforeRun(file, QStringLiteral("qxv %1: %2 would write the output of another "
                                                 "file of the same relative path.")
                                      .arg(QLatin1String(m_command.name), TextOf(file.path)));
            continue;
        }
        planned.push_back(std::move(file));
    }
    m_files = std::move(planned);
    // The largest files start first: a long file started last would leave the other workers
    // idle at the end of the run.
    std::stable_sort(m_files.begin(), m_files.end(),
                     [](const InputFile& a, const InputFile& b) { return a.size > b.size; });
    // The forced first draw shows the totals before any file starts.
    m_bar.Update(m_progress, true);
    // Without the pipe, each file is checked on its worker's one thread.
    OpenTokenPipe();
    Loop();
    // Closing the channels before the token pipe lets workers finish with their pipe ends still
    // open.
    StopWorkers();
    for (int& fd : m_tokenPipe) {
        CloseFd(fd);
    }
    m_bar.Finish(m_progress);
    if (m_reportFd >= 0) {
        ::close(m_reportFd);
    }
    return Summary();
}

} // namespace

// Skips the program and the command's name at indices 0 and 1. Any batch option, own option or
// short -r/-j/-q means batch. Otherwise the batch form is used when there are more positionals
// than the single form takes; for example with singleFormArguments 2, "cmd a b out" has 3.
bool IsBatchInvocation(const BatchForm& form, const QStringList& arguments) {
    int positional = 0;
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Everything after "--" counts as positional.
        if (argument == QLatin1String("--")) {
            positional += static_cast<int>(arguments.size() - i - 1);
            break;
        }
        if (argument.startsWith(QLatin1String("--"))) {
            const QStringView name = QStringView(argument).mid(2).split(QLatin1Char('=')).front();
            if (Names(kBatchOptions, name) || Names(form.ownOptions, name)) {
                return true;
            }
            // In "--opt value" the value is the next word and is skipped; in "--opt=value" it is
            // not.
            if (TakesValue(form.forwardedOptions, name) && !argument.contains(QLatin1Char('='))) {
                ++i;
            }
            continue;
        }
        // A lone "-" falls through and counts as positional.
        if (argument.size() > 1 && argument.startsWith(QLatin1Char('-'))) {
            const QChar letter = argument.at(1);
            if (letter == QLatin1Char(kShortRecursive) || letter == QLatin1Char(kShortJobs) ||
                letter == QLatin1Char(kShortQuiet)) {
                return true;
            }
            continue;
        }
        ++positional;
    }
    return positional > form.singleFormArguments;
}

int RunBatch(const ToolCommand& command, const BatchForm& form, const QStringList& arguments) {
    Settings settings;
    // A value means help was printed or the arguments were refused; it is returned as the exit
    // status without running anything.
    if (const std::optional<int> done = ParseSettings(command, form, arguments, settings)) {
        return *done;
    }
    return BatchRun(command, form, std::move(settings)).Run();
}

} // namespace qxvtool
