/*
 * Helpers for the qxv command tests. They run a program in a child process with a trimmed
 * environment, optionally as an unprivileged user, and collect its exit code and both output
 * streams. They also encode one-colour images through Qt, assemble a PNG from checksummed chunks
 * whose header claims any size, patch the baseline frame header of a Qt-encoded JPEG, and list a
 * folder's entries in sorted order. Both JPEG helpers start from SolidImage's output, so they
 * depend on Qt's JPEG writer emitting an FF C0 marker.
 */
#include "ToolFixtures.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

namespace qxvtest {

CommandRun RunQxv(const QStringList& arguments, bool unprivileged) {
    return RunProgram(QStringLiteral(QXV_COMMAND), arguments, unprivileged);
}

CommandRun RunProgram(const QString& program, const QStringList& arguments, bool unprivileged) {
    QProcess process;
    if (unprivileged && ::geteuid() == 0) {
        // The modifier runs in the child before exec. The group is dropped before the user
        // because, once setuid succeeds, the process may no longer change its group. If either
        // call fails, the child exits with 125 instead of running the program as superuser.
        process.setChildProcessModifier([] {
            constexpr uid_t kNobody = 65534;
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
                ::_exit(125);
            }
        });
    }
    // As a user's shell runs it: no platform chosen, no logging rules that would hide Qt's
    // diagnostics, and no runtime folder (Qt warns about it): the command must keep quiet alone.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "QT_LOGGING_RULES", "XDG_RUNTIME_DIR"}) {
        environment.remove(QString::fromLatin1(name));
    }
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // After the two-minute wait, a failed expectation names the arguments. The output read below
    // is still whatever the process wrote.
    EXPECT_TRUE(process.waitForFinished(120000)) << arguments.join(' ').toStdString();
    CommandRun run;
    // A crash yields -1, which callers can tell apart from any status the program returned itself.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QString PathArg(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

Bytes SolidImage(int width, int height, unsigned rgb, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(rgb));
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return Bytes(encoded.begin(), encoded.end());
}

namespace {

void AppendBigEndian(Bytes& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void AppendChunk(Bytes& png, const char* type, const Bytes& data) {
    AppendBigEndian(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeStart = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    // The CRC covers the type and data bytes but not the length, hence typeStart is taken after
    // the length is appended.
    AppendBigEndian(png, Crc32(png.data() + typeStart, png.size() - typeStart));
}

} // namespace

Bytes PngDimensionBomb(std::uint32_t width, std::uint32_t height) {
    Bytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header;
    AppendBigEndian(header, width);
    AppendBigEndian(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, no interlace
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    AppendChunk(png, "IEND", {});
    return png;
}

Bytes JpegWithPrecision(int bits) {
    Bytes jpeg = SolidImage(16, 16, 0x808080, "JPEG");
    // The search starts at 2 to step over the FF D8 start-of-image marker. The bound keeps index i
    // + 4 inside the buffer.
    for (std::size_t i = 2; i + 4 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            // After FF C0 come two length bytes, so the precision byte sits at i + 4.
            jpeg[i + 4] = static_cast<std::uint8_t>(bits);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no baseline frame header in the encoded JPEG";
    return jpeg;
}

Bytes JpegDimensionBomb(int width, int height) {
    Bytes jpeg = SolidImage(16, 16, 0x808080, "JPEG");
    // The baseline frame header: FF C0, length, precision, then height and width.
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            // Height and width are big-endian at i + 5..i + 8. For example, 65500 becomes 0xFF,
            // 0xDC, and bits above 16 are dropped.
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(height);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(width);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no baseline frame header in the encoded JPEG";
    return jpeg;
}

std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator yields entries in no specified order, so sorting lets tests compare lists
    // directly.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace qxvtest
