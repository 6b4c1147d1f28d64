#pragma once

// `qxv dicom [options] FILE DIR`: FILE as one DICOM study written under DIR as a file set
// (instances with their File Meta Information, and DIR/DICOMDIR listing every instance under
// DIR). `qxv send` converts the same way in memory. The work on one file is a function from the
// file, the destination and the options to a result, so that several files can be run by one
// command line.
//
// Exit status: 0 every image written, 3 written except images the viewer cannot decode (named
// with the reason), 1 FILE could not be read or is not a QXV file, or DIR could not be written,
// 2 usage.

#include "DicomConvert.h"
#include "QxvToolSupport.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <vector>

namespace qxvtool {

// The conversion options both commands take.
class DicomOptionSet {
public:
    DicomOptionSet();
    void AddTo(QCommandLineParser& parser) const;
    // The options as given; answers a usage problem, or empty.
    QString Read(const QCommandLineParser& parser, qxvdicom::ConvertOptions& options,
                 bool& layout) const;

private:
    std::vector<QCommandLineOption> m_identity;
    QCommandLineOption m_newUids;
    QCommandLineOption m_layout;
};

// The instances of one QXV file, or the one-line reason there are none.
struct DicomConversionResult {
    qxvdicom::Conversion conversion;
    QString error;
};
// Needs a QApplication when `layout` is asked for (the layout is rendered as `qxv render` does).
DicomConversionResult ConvertQxvFile(const QString& file, qxvdicom::ConvertOptions options,
                                     bool layout);

// One file's outcome: its exit status, the files written, and the findings (one line each).
struct DicomFileResult {
    int status = kDone;
    QStringList outputs;
    QStringList findings;
    QString error; // the whole line: the file's reason, or "qxv dicom: ..." for the output
};
DicomFileResult WriteDicomFileSet(const QString& file, const QString& folder,
                                  const qxvdicom::ConvertOptions& options, bool layout,
                                  bool replace);

int RunDicom(const ToolCommand& command, const QStringList& arguments);

// The finding line of an image left out.
QString SkippedLine(const qxvdicom::SkippedImage& skipped);

} // namespace qxvtool
