/*
 * Sends a batch of DICOM instances to one peer over a single association. ContextsFor pairs each
 * SOP class with the transfer syntaxes its instances need. SendInstances offers those contexts,
 * optionally puts TLS under the connection, negotiates, then sends the instances in input order.
 * StatusText and IsStored turn each peer status into a report line. A TLS or association failure
 * ends the call early with only associationError set and no lines; a failure for one instance
 * becomes its line and the loop goes on. ParsePeer and TlsAvailable serve the caller that prepares
 * the peer and options.
 */
#include "DicomSend.h"

#include "DicomLogging.h"

#include "dcmtk/config/osconfig.h" // first of DCMTK's headers

#include "dcmtk/dcmdata/dcdatset.h"
#include "dcmtk/dcmdata/dcuid.h"
#include "dcmtk/dcmdata/dcxfer.h"
#include "dcmtk/dcmnet/scu.h"
#ifdef WITH_OPENSSL
#include "dcmtk/dcmtls/tlslayer.h"
#endif

#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace qxvdicom {

namespace {

// DCMTK's storage client, with its secure connection reachable.
class StorageClient : public DcmSCU {
public:
    using DcmSCU::useSecureConnection;
};

// Explicit and implicit little endian count as one encoding here, so an uncompressed instance is
// always looked up under explicit little endian and may be carried in either.
bool IsUncompressed(const std::string& transferSyntax) {
    return transferSyntax == UID_LittleEndianExplicitTransferSyntax ||
           transferSyntax == UID_LittleEndianImplicitTransferSyntax;
}

// The transfer syntaxes to offer for each SOP class: per class, every one its instances need.
std::map<std::string, std::set<std::string>> ContextsFor(const std::vector<Outgoing>& instances) {
    // The set keeps one entry per class and syntax however many instances share them. For example,
    // three uncompressed CT instances and one JPEG CT instance give one class with two syntaxes:
    // explicit little endian and that JPEG syntax. The map orders classes by UID, so contexts are
    // offered in that order, not in the instances' order.
    std::map<std::string, std::set<std::string>> contexts;
    for (const Outgoing& instance : instances) {
        contexts[instance.sopClassUid].insert(IsUncompressed(instance.transferSyntaxUid)
                                                  ? UID_LittleEndianExplicitTransferSyntax
                                                  : instance.transferSyntaxUid);
    }
    return contexts;
}

// The code always has four hex digits, written in lower case; for example, 0xB007 reads "stored
// with warning 0xb007".
QString StatusText(Uint16 status) {
    const QString code = QStringLiteral("0x%1").arg(status, 4, 16, QLatin1Char('0'));
    if (status == STATUS_Success) {
        return QStringLiteral("stored");
    }
    // Any Bxxx status is a warning: the peer kept the instance, and IsStored agrees with this
    // branch.
    if ((status & 0xF000) == 0xB000) {
        return QStringLiteral("stored with warning %1").arg(code);
    }
    if ((status & 0xFF00) == 0xA700) {
        return QStringLiteral("refused: out of resources (%1)").arg(code);
    }
    if ((status & 0xFF00) == 0xA900 || (status & 0xF000) == 0xC000) {
        return QStringLiteral("refused: the peer cannot understand it (%1)").arg(code);
    }
    return QStringLiteral("refused with status %1").arg(code);
}

// Warnings count as stored, so AllStored stays true when the peer only warns; every other
// non-success status counts as a failure.
bool IsStored(Uint16 status) {
    return status == STATUS_Success || (status & 0xF000) == 0xB000;
}

} // namespace

// True only when an association was made and every line was stored; an empty batch with no
// association error counts as all stored.
bool SendReport::AllStored() const {
    return associationError.isEmpty() &&
           std::all_of(lines.begin(), lines.end(), [](const Line& line) { return line.stored; });
}

// The AE title is 1 to 16 printable ASCII characters other than the backslash. The host is either
// a name without colons, at signs or spaces, or a bracketed IPv6 literal. The port has 1 to 5
// digits. For example, "PACS@[::1]:104" gives title "PACS", host "::1" and port 104.
QString ParsePeer(const QString& text, Peer& peer) {
    static const QRegularExpression pattern(QStringLiteral(
        "^([\\x20-\\x5B\\x5D-\\x7E]{1,16})@([^:@\\s]+|\\[[0-9A-Fa-f:.]+\\]):(\\d{1,5})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return QStringLiteral("--to takes AET@HOST:PORT (an AE title of 1 to 16 characters).");
    }
    // Five digits allow up to 99999, so the range is checked after matching; "0" is refused as
    // well.
    const int port = match.captured(3).toInt();
    if (port < 1 || port > 65535) {
        return QStringLiteral("PORT must be between 1 and 65535.");
    }
    QString host = match.captured(2);
    // The brackets only delimit an IPv6 literal; the client is given the bare address.
    if (host.startsWith(QLatin1Char('['))) {
        host = host.mid(1, host.size() - 2);
    }
    // Surrounding spaces are dropped, so a title of only spaces passes the pattern yet ends up
    // empty and is refused below, after peer has already been filled.
    peer.calledAet = match.captured(1).trimmed().toStdString();
    peer.host = host.toStdString();
    peer.port = static_cast<std::uint16_t>(port);
    return peer.calledAet.empty() ? QStringLiteral("the AE title may not be blank.") : QString();
}

bool TlsAvailable() {
#ifdef WITH_OPENSSL
    return true;
#else
    return false;
#endif
}

SendReport SendInstances(const std::vector<Outgoing>& instances, const Peer& peer,
                         const SendOptions& options,
                         const std::function<void(const SendReport::Line&)>& progress) {
    SilenceToolkitLog();
    SendReport report;
    StorageClient scu;
    scu.setAETitle(options.callingAet.c_str());
    scu.setPeerAETitle(peer.calledAet.c_str());
    scu.setPeerHostName(peer.host.c_str());
    scu.setPeerPort(peer.port);
    scu.setConnectionTimeout(options.connectTimeoutSeconds);
    // One operation timeout bounds both association messages and each C-STORE exchange; the DIMSE
    // timeout takes effect because DIMSE runs in non-blocking mode.
    scu.setACSETimeout(static_cast<Uint32>(options.operationTimeoutSeconds));
    scu.setDIMSETimeout(static_cast<Uint32>(options.operationTimeoutSeconds));
    scu.setDIMSEBlockingMode(DIMSE_NONBLOCKING);
    // Lets the client convert a dataset to the syntax the peer accepted, which the implicit little
    // endian fallback below relies on.
    scu.setDatasetConversionMode(OFTrue);
    // Each class and syntax becomes its own presentation context proposing one syntax. Explicit
    // little endian is proposed together with implicit, so the peer may pick either for
    // uncompressed data. A compressed syntax is offered alone.
    for (const auto& [sopClass, syntaxes] : ContextsFor(instances)) {
        for (const std::string& syntax : syntaxes) {
            OFList<OFString> offered;
            offered.push_back(syntax.c_str());
            if (syntax == UID_LittleEndianExplicitTransferSyntax) {
                offered.push_back(UID_LittleEndianImplicitTransferSyntax);
            }
            scu.addPresentationContext(sopClass.c_str(), offered);
        }
    }
#ifdef WITH_OPENSSL
    std::unique_ptr<DcmTLSTransportLayer> tls;
    if (options.tls.enabled) {
        tls = std::make_unique<DcmTLSTransportLayer>(NET_REQUESTOR, nullptr, OFTrue);
        // Each later step runs only while status is good, so the first failing step's condition is
        // the one reported below.
        OFCondition status = tls->setTLSProfile(TSP_Profile_BCP195);
        for (const std::string& trusted : options.tls.trustedFiles) {
            if (status.good()) {
                status = tls->addTrustedCertificateFile(trusted.c_str(), DCF_Filetype_PEM);
            }
        }
        // A client certificate is loaded only when a certificate file is named. The key is read
        // first, and a key that does not belong to the certificate gets its own message rather
        // than a toolkit condition.
        if (status.good() && !options.tls.certFile.empty()) {
            status = tls->setPrivateKeyFile(options.tls.keyFile.c_str(), DCF_Filetype_PEM);
            if (status.good()) {
                status = tls->setCertificateFile(options.tls.certFile.c_str(), DCF_Filetype_PEM);
            }
            if (status.good() && !tls->checkPrivateKeyMatchesCertificate()) {
                report.associationError =
                    QStringLiteral("the TLS key does not match the certificate.");
                return report;
            }
        }
        if (status.good()) {
            status = tls->activateCipherSuites();
        }
        // The peer must show a certificate signed by a trusted authority.
        tls->setCertificateVerification(DCV_requireCertificate);
        if (status.good()) {
            status = scu.useSecureConnection(tls.get());
        }
        if (status.bad()) {
            report.associationError =
                QStringLiteral("TLS cannot be set up: %1").arg(QString::fromLatin1(status.text()));
            return report;
        }
    }
#endif
    // Any failure here or in negotiation, a refusing peer included, returns with associationError
    // prefixed by AET@HOST:PORT; nothing is sent.
    OFCondition status = scu.initNetwork();
    if (status.good()) {
        status = scu.negotiateAssociation();
    }
    if (status.bad()) {
        report.associationError =
            QStringLiteral("%1@%2:%3: %4")
                .arg(QString::fromStdString(peer.calledAet), QString::fromStdString(peer.host))
                .arg(peer.port)
                .arg(QString::fromLatin1(status.text()));
        return report;
    }
    for (const Outgoing& instance : instances) {
        SendReport::Line line{instance.name, false, QString()};
        // Mapped as in ContextsFor, so the lookup names the pair that was offered for this
        // instance.
        const std::string syntax = IsUncompressed(instance.transferSyntaxUid)
                                       ? UID_LittleEndianExplicitTransferSyntax
                                       : instance.transferSyntaxUid;
        T_ASC_PresentationContextID context =
            scu.findPresentationContextID(instance.sopClassUid.c_str(), syntax.c_str());
        // An uncompressed instance may also use any accepted context of its class whose syntax is
        // implicit little endian; conversion mode lets the dataset be re-encoded for it.
        if (context == 0 && IsUncompressed(instance.transferSyntaxUid)) {
            context = scu.findAnyPresentationContextID(instance.sopClassUid.c_str(),
                                                       UID_LittleEndianImplicitTransferSyntax);
        }
        // Instances without a usable context, or left after the connection dropped, still get a
        // line marked not stored, so the report keeps one line per instance in input order.
        if (context == 0) {
            line.detail = QStringLiteral("the peer accepts no transfer syntax offered for it (%1)")
                              .arg(QString::fromStdString(instance.transferSyntaxUid));
        } else if (!scu.isConnected()) {
            line.detail = QStringLiteral("not sent: the connection was lost");
        } else {
            // The empty file name makes the client send the dataset held in memory.
            Uint16 response = 0;
            const OFCondition sent =
                scu.sendSTORERequest(context, OFFilename(), instance.dataset.get(), response);
            // A bad condition means the exchange itself failed (for example a timeout), so no
            // status arrived; otherwise the peer's status decides.
            if (sent.bad()) {
                line.detail =
                    QStringLiteral("not stored: %1").arg(QString::fromLatin1(sent.text()));
            } else {
                line.stored = IsStored(response);
                line.detail = StatusText(response);
            }
        }
        // Lines for instances that were never sent reach progress as well.
        if (progress) {
            progress(line);
        }
        report.lines.push_back(line);
    }
    // Release is attempted only while connected; a dropped connection leaves nothing to release.
    if (scu.isConnected()) {
        scu.releaseAssociation();
    }
    return report;
}

} // namespace qxvdicom
