#pragma once

// The worker side of a batch run, and the channel between a batch run and its workers.
//
// Starting a process costs far more than checking a small file (loading the libraries and
// starting Qt take most of it), so a batch run keeps one worker process per job slot and hands
// it one file after another. A worker is this program started as `qxv --batch-worker COMMAND`:
// it makes the application COMMAND needs once, then, for each request on the channel (fd 3),
// runs the one-file command with the request's argument list and answers its exit status. What
// the command prints goes to the worker's standard output and error, which the batch run reads
// as the file's own; everything printed for a file is written before its answer.
//
// A file that crashes its worker, or hits a limit that ends the process, ends that worker: the
// batch run records the file as it would a one-file run that ended so, and starts a new worker.

#include "QxvToolSupport.h"

#include <QStringList>

#include <optional>

namespace qxvtool::batch {

// The first argument that makes this program a worker: `qxv --batch-worker COMMAND`.
inline constexpr char kWorkerArgument[] = "--batch-worker";
// The worker's end of the channel.
inline constexpr int kWorkerChannelFd = 3;
// The two ends of the run's token pipe (ProbeTokens.h), as a worker inherits them: a worker
// whose file is still being checked once the run has no more files takes a token from the
// first to probe pictures on one more thread, and writes it back to the second.
inline constexpr int kWorkerTokenReadFd = 4;
inline constexpr int kWorkerTokenWriteFd = 5;

// A request: the argument list of one file's run (the program first, then the command's name).
// False when the channel is broken.
bool SendRequest(int channel, const QStringList& arguments);
// The next request; nothing when the batch run has closed the channel (no more files) or sent
// something that is not a request.
std::optional<QStringList> ReceiveRequest(int channel);

// A file's answer: the exit status its one-file run has.
bool SendAnswer(int channel, int exitCode);
// Reads an answer whose bytes are waiting; nothing when the channel ended instead.
std::optional<int> ReceiveAnswer(int channel);

// The worker's loop: answers every request on kWorkerChannelFd until the channel closes, then
// returns the worker's exit status.
int ServeBatchFiles(const ToolCommand& command);

} // namespace qxvtool::batch
