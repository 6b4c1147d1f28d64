#include "RefusedFiles.h"

#include "QxvHeader.h"
#include "QxvPayload.h"
#include "QxvWriter.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace qxvtest {

namespace fs = std::filesystem;

namespace {

void MakeSocketFile(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    if (name.size() >= sizeof(address.sun_path)) {
        throw std::runtime_error("socket path too long: " + name);
    }
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!bound) {
        throw std::runtime_error("cannot bind a socket at " + name);
    }
}

} // namespace

const std::vector<RefusedFile>& RefusedFiles() {
    static const std::vector<RefusedFile> kinds{
        {"Missing", "%1 was not found."},
        {"Folder", "%1 is a folder."},
        {"Fifo", "%1 is not a regular file."},
        {"Socket", "%1 is not a regular file."},
        {"Device", "%1 is not a regular file."},
        {"Unreadable", "Access to %1 was denied.", true},
        {"OverTheWholeFileLimit", "%1 is too large: files over 1024 MiB are not read."},
        {"TextFile", "%1 is not a QXV file."},
        {"HeaderTooLarge", "%1 has a header too large to be read."},
    };
    return kinds;
}

fs::path MakeRefusedFile(const RefusedFile& kind, const fs::path& dir) {
    const std::string name = kind.name;
    const fs::path path = dir / (name + ".QXV");
    if (name == "Missing") {
        return path;
    }
    if (name == "Folder") {
        fs::create_directory(path);
    } else if (name == "Fifo") {
        if (::mkfifo(path.c_str(), 0600) != 0) {
            throw std::runtime_error("mkfifo failed: " + path.string());
        }
    } else if (name == "Socket") {
        // Short: a socket's path has a small limit.
        const fs::path socketPath = dir / "s.QXV";
        MakeSocketFile(socketPath);
        return socketPath;
    } else if (name == "Device") {
        return "/dev/null";
    } else if (name == "Unreadable") {
        QxvWriter{u"[FMS]", u"Visible=1"}.Save(path);
        fs::permissions(path, fs::perms::none);
    } else if (name == "OverTheWholeFileLimit") {
        QxvWriter{u"[FMS]", u"Visible=1"}.Save(path);
        // Sparse: one byte over the limit takes no room on the disk.
        fs::resize_file(path, qxv::kMaxFileBytes + 1);
    } else if (name == "TextFile") {
        std::ofstream(path) << "not a layout\n";
    } else if (name == "HeaderTooLarge") {
        WriteHeaderLongerThan(path, qxv::kMaxHeaderUnits);
    } else {
        throw std::logic_error("unknown refused file " + name);
    }
    return path;
}

std::string RefusalText(const RefusedFile& kind, const fs::path& path) {
    std::string text = kind.message;
    text.replace(text.find("%1"), 2, path.string());
    return text;
}

std::vector<std::string> RunBoundByPermissions(bool& available) {
    available = true;
    if (::geteuid() != 0) {
        return {};
    }
    for (const char* setpriv : {"/usr/bin/setpriv", "/bin/setpriv"}) {
        if (::access(setpriv, X_OK) == 0) {
            const std::string caps = "-dac_override,-dac_read_search";
            return {setpriv, "--inh-caps=" + caps, "--bounding-set=" + caps, "--"};
        }
    }
    available = false;
    return {};
}

} // namespace qxvtest
