#pragma once

// The files of a batch run: the walk of the folders given, which files are QXV files, the
// shard a file belongs to, and what an earlier report already holds.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qxvtool::batch {

struct InputFile {
    std::filesystem::path path; // as it is opened: the argument, or the folder joined with...
    std::string relative;       // ...the path below the walked folder, '/' between names
    std::uintmax_t size = 0;
};

// A folder that could not be read while walking, with the reason.
struct WalkProblem {
    std::filesystem::path path;
    std::string reason;
};

struct WalkOptions {
    bool recursive = false;      // folders are walked; without it a folder is passed on as a file
    bool followSymlinks = false; // links leading out of the walked folder are followed too
};

struct WalkResult {
    std::vector<InputFile> files;
    std::vector<WalkProblem> problems;
};

// The files the arguments name, in argument order, each folder's files sorted by path. A file
// given by name is always taken; in a folder, files named *.qxv in any case and files that
// begin as a QXV file does. Only regular files are taken (a pipe would block its reader).
WalkResult CollectFiles(const std::vector<std::filesystem::path>& arguments,
                        const WalkOptions& options);

// Whether the first bytes are those of a QXV file: the byte-order mark, then white space and
// the "[" of a section header, in UTF-16LE.
bool BeginsAsQxv(std::string_view head);

// "K/N" with 1 <= K <= N.
struct Shard {
    std::uint64_t index = 1;
    std::uint64_t count = 1;
};
std::optional<Shard> ParseShard(std::string_view text);
// A hash that every machine computes alike for the same relative path (64-bit FNV-1a of its
// bytes), so that shards split an archive the same way everywhere.
std::uint64_t StableHash(std::string_view relative);
bool InShard(std::string_view relative, const Shard& shard);

// The files an earlier report holds as ended (done, with findings or failed), with the exit
// status each had. Lines that are not complete JSON objects (a line cut short by a kill) are
// ignored. nullopt when the report cannot be read (a missing report is empty).
std::optional<std::map<std::string, int>> ReadEndedFiles(const std::filesystem::path& report);

} // namespace qxvtool::batch
