#pragma once

// Files a user can hand the viewer or `qxv` that they refuse, one of each kind, with the words
// both must use for it. Shared by the tests of every route (the viewer started with the file,
// a running viewer asked to open it, `qxv` given it), so the routes are held to one table.

#include <filesystem>
#include <string>
#include <vector>

namespace qxvtest {

struct RefusedFile {
    const char* name;
    // The message, %1 standing for the path.
    std::string message;
    // Only a process that the file's permissions bind refuses it: root is not bound unless it
    // gives up its capability to override them (see RunBoundByPermissions).
    bool deniedByPermissions = false;
};

// Every kind, in a stable order.
const std::vector<RefusedFile>& RefusedFiles();

// Makes the file of `kind` under `dir` (a missing one is only named) and answers its path.
// A socket is made by binding one and closing it: the file stays.
std::filesystem::path MakeRefusedFile(const RefusedFile& kind, const std::filesystem::path& dir);

// The message for `kind` naming `path`.
std::string RefusalText(const RefusedFile& kind, const std::filesystem::path& path);

// A command line prefix that runs a program bound by file permissions: nothing for a user
// other than root; for root, setpriv dropping the capabilities that override them. Empty
// with `available` false when root has no setpriv.
std::vector<std::string> RunBoundByPermissions(bool& available);

} // namespace qxvtest
