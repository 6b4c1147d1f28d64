#pragma once

// A QXV file as DICOM instances: one study per file, one series per slot that stores images,
// one instance per stored image in slot order then image order (at most 50 a slot, as the
// viewer holds them), and optionally one more for the layout as the viewer shows it.
//
// A baseline JPEG, or an extended sequential one of 8 bits, travels byte for byte as the one
// fragment of its encapsulated pixel data, in its own transfer syntax. Every other picture is
// decoded as the viewer decodes it and stored uncompressed: grey stays grey (16-bit grey at its
// full depth), anything else is RGB, transparency laid over the file's background colour. An
// image the viewer cannot decode is left out and named with the reason.
//
// UIDs come from the file's content (see DicomUid.h); identity values come from the user only.

#include "CFileStatut.h"
#include "QxvRecords.h"

#include <QImage>
#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DcmFileFormat;

namespace qxvdicom {

// What the user says about patient and study; an empty value stays empty (never invented).
struct Identity {
    QString patientName; // PN, "Family^Given"
    QString patientId;
    QString birthDate; // YYYYMMDD
    QString sex;       // M, F or O
    QString studyDate; // YYYYMMDD
    QString accession;
    QString referring; // PN
};
// Why the identity cannot be written as given (one line), or empty when it can.
QString CheckIdentity(const Identity& identity);

struct ConvertOptions {
    Identity identity;
    bool newUids = false; // a fresh study: UIDs salted with random bytes
    // The layout as the viewer shows it; a null picture adds no instance.
    QImage layout;
    QString programVersion;
};

struct Instance {
    int slot = -1; // -1: the layout
    int index = 0; // the image's place in its slot
    std::string sopClassUid;
    std::string sopInstanceUid;
    std::string transferSyntaxUid;
    std::shared_ptr<DcmFileFormat> file;
    // Where it goes in a file set, components of at most 8 characters: "Q1A2B3C4/S03/I01".
    std::string fileId;
    QString Name() const; // "slot 3 image 1", "layout"
};

struct SkippedImage {
    int slot = 0;
    int index = 0;
    QString reason;
};

struct Conversion {
    std::string studyUid;
    std::vector<Instance> instances;
    std::vector<SkippedImage> skipped;
};

// The instances of a loaded file (its records with the images' bytes, and the header reader of
// that load for the location codes).
Conversion ConvertRecords(const qxv::FileRecords& records, CFileStatut& header,
                          const std::filesystem::path& path, const ConvertOptions& options);

} // namespace qxvdicom
