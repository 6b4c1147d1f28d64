#pragma once

// Shared by the tests of the qxv subcommands: running the command, and small images, sound
// and hostile, to store in QXV fixtures.

#include "QxvWriter.h"

#include <QByteArray>
#include <QStringList>

#include <filesystem>

namespace qxvtest {

struct CommandRun {
    int exitCode = -1; // -1 when the command crashed or did not finish
    QByteArray out;
    QByteArray err;
};

// Runs qxv as a user's shell does: no display chosen, no Qt logging rules, no runtime folder.
// With `unprivileged`, a superuser runs it as the user nobody, to whom permissions apply.
CommandRun RunQxv(const QStringList& arguments, bool unprivileged = false);
// The same with another copy of the program.
CommandRun RunProgram(const QString& program, const QStringList& arguments,
                      bool unprivileged = false);
QString PathArg(const std::filesystem::path& path);

// A width x height picture of one colour, encoded ("PNG", "JPEG", "BMP").
Bytes SolidImage(int width, int height, unsigned rgb, const char* format);
// A PNG whose header claims width x height but whose pixel data is a few bytes: decoding it
// in full would need gigabytes.
Bytes PngDimensionBomb(std::uint32_t width, std::uint32_t height);
// A small JPEG whose frame header claims that sample precision (Qt reads 8 bits only).
Bytes JpegWithPrecision(int bits);
// A small JPEG whose frame header is patched to claim width x height (at most 65535 each).
Bytes JpegDimensionBomb(int width, int height);

// The names of the entries of a folder, sorted.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder);

} // namespace qxvtest
