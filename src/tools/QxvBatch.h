#pragma once

// Whole archives: one `qxv` command over many files and folders. Each file runs as the
// one-file command in a worker process (this program re-executed with an argument list, never a
// shell; QxvBatchWorker.h), several workers at once, so every file keeps the one-file memory and
// time bounds, a crash or a limit hit ends one file only, and commands that render with widgets
// get the GUI thread they need. The parent walks the folders, picks the files of its shard,
// skips those a report already holds, hands the files to the workers, largest first, moves
// their outputs into place, writes the report line by line and draws the progress bar.
//
// A command takes part by an entry in qxv's batch table: how its outputs are named and which of
// its options are handed to each file's run.

#include "QxvToolSupport.h"

#include <QByteArray>
#include <QCommandLineParser>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <span>

namespace qxvtool {

// What one file's run writes: nothing (check), one file, or one folder, named as the input file
// plus a suffix, at the file's relative path under the output folder.
enum class BatchOutput { None, File, Folder };

// An option of the one-file command that a batch run accepts and hands to every file's run as
// given. `valueName` is null for a switch.
struct BatchOption {
    const char* name;
    const char* valueName;
};

// How a batch run starts each file's run, once its options are known.
struct BatchSetup {
    QString problem;                 // a usage error, or empty
    QString outputSuffix;            // appended to the input's file name
    QStringList childOptions;        // added before the forwarded options
    QStringList trailingArguments;   // after FILE (and OUT)
    bool childOutputAsText = false;  // standard output shows textOfJson of each file's JSON
    bool childLinesWithPath = false; // standard output shows each line as "PATH: LINE"
    bool childOutputDropped = false; // standard output shows nothing of each file's run
};

// A command's batch form: its usage, its output, the options forwarded as given, the options of
// the batch form alone (read by `setup`), and, for commands whose run prints JSON, how a file's
// JSON reads as text lines on standard output.
struct BatchForm {
    const char* usage;
    const char* details;
    BatchOutput output;
    std::span<const BatchOption> forwardedOptions;
    std::span<const BatchOption> ownOptions;
    // How many positional arguments the one-file form takes (the command's name not counted):
    // more than that is a batch run.
    int singleFormArguments;
    BatchSetup (*setup)(const QCommandLineParser& parser);
    QByteArray (*textOfJson)(const QString& path, const QJsonObject& json);
};

// A command that has a batch form.
struct BatchCommand {
    const char* name;
    const BatchForm* form;
};

// Whether the arguments (arguments[1] the command) ask for a batch run: a batch option, or more
// positional arguments than the one-file form takes.
bool IsBatchInvocation(const BatchForm& form, const QStringList& arguments);

// Runs the command over every file the arguments name. Exit status 0 all done, 3 some findings,
// 1 some file refused or failed, 2 usage, 130 or 143 interrupted by SIGINT or SIGTERM.
int RunBatch(const ToolCommand& command, const BatchForm& form, const QStringList& arguments);

} // namespace qxvtool
