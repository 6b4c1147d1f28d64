// `qxv check` on arbitrary files: the input is loaded as the command loads a file and its
// findings are made as text and as JSON, each image probed through the imaging services. A
// report always ends with its summary line, and both forms count the same findings.

#include "FuzzImagingStart.h"
#include "FuzzInputFile.h"
#include "Gdiplus.h"
#include "QxvCheck.h"
#include "QxvToolSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

namespace {

void StartOnce() {
    StartImagingOnce("fuzz_check");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    StartOnce();
    const FuzzInputFile input(data, size);
    const QString path = QFile::decodeName(input.Path().c_str());
    const qxvtool::LoadResult loaded = qxvtool::LoadFile(path, qxv::LoadScope::HeaderAndImages);
    if (!loaded.file) {
        if (loaded.error.isEmpty()) {
            std::abort(); // a file refused is always said why
        }
        return 0;
    }
    const qxvtool::CheckReport text = qxvtool::CheckLoadedFile(path, loaded.file->records, false);
    const qxvtool::CheckReport json = qxvtool::CheckLoadedFile(path, loaded.file->records, true);
    const QJsonObject report = QJsonDocument::fromJson(json.output).object();
    if (text.findings != json.findings || !text.output.endsWith('\n') ||
        static_cast<std::size_t>(report.value("findings").toArray().size()) != json.findings) {
        std::abort();
    }
    return 0;
}
