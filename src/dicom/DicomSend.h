#pragma once

// Storing instances in a PACS by C-STORE through DCMTK's storage client: one association for
// all of them, offering for each instance's SOP class the transfer syntax it is encoded in
// (an encapsulated JPEG its own; uncompressed ones explicit and implicit little endian).

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DcmDataset;

namespace qxvdicom {

struct Peer {
    std::string calledAet;
    std::string host;
    std::uint16_t port = 0;
};
// Parses "AET@HOST:PORT"; answers why it is malformed, or empty.
QString ParsePeer(const QString& text, Peer& peer);

struct TlsOptions {
    bool enabled = false;
    std::string keyFile;                   // PEM, unencrypted
    std::string certFile;                  // PEM
    std::vector<std::string> trustedFiles; // PEM CA certificates that sign the peer's
};
// Whether this build of DCMTK can speak TLS.
bool TlsAvailable();

struct SendOptions {
    std::string callingAet = "QXV";
    int connectTimeoutSeconds = 10;
    int operationTimeoutSeconds = 30;
    TlsOptions tls;
};

struct Outgoing {
    QString name; // how the report names it
    std::string sopClassUid;
    std::string sopInstanceUid;
    std::string transferSyntaxUid;
    std::shared_ptr<DcmDataset> dataset;
};

struct SendReport {
    QString associationError; // the peer could not be reached or refused: nothing was sent
    struct Line {
        QString name;
        bool stored = false;
        QString detail; // the status, or why it failed
    };
    std::vector<Line> lines;
    bool AllStored() const;
};

// `progress`, when given, hears of each instance as soon as the peer has answered for it.
SendReport SendInstances(const std::vector<Outgoing>& instances, const Peer& peer,
                         const SendOptions& options,
                         const std::function<void(const SendReport::Line&)>& progress = {});

} // namespace qxvdicom
