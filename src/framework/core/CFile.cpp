/*
 * The class library's file object on a POSIX descriptor. Open maps the library's flags to open(2)
 * flags and refuses directories, FIFOs and sockets. Read, Write, Seek and GetLength throw a
 * CFileException built from errno. m_hFile is hFileNull while closed; Open and the destructor
 * first drop any open descriptor through Abort, which ignores errors, whereas Close reports them.
 */
#include "CFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CFile::CFile() = default;

// The exception Open filled in is thrown, so its cause, OS error and file name reach the caller.
CFile::CFile(const std::filesystem::path& fileName, unsigned openFlags) {
    CFileException error;
    if (!CFile::Open(fileName, openFlags, &error)) {
        throw error;
    }
}

CFile::~CFile() {
    Abort();
}

bool CFile::Open(const std::filesystem::path& fileName, unsigned openFlags,
                 CFileException* pError) {
    Abort();
    int flags = O_CLOEXEC;
    // The low two bits hold the access mode; 3, like 0, opens read-only. The sharing, inherit and
    // type bits are not consulted.
    switch (openFlags & 0x3) {
    case modeWrite:
        flags |= O_WRONLY;
        break;
    case modeReadWrite:
        flags |= O_RDWR;
        break;
    default:
        flags |= O_RDONLY;
        break;
    }
    // modeCreate truncates an existing file unless modeNoTruncate is also given; modeNoTruncate
    // alone changes nothing.
    if (openFlags & modeCreate) {
        flags |= O_CREAT;
        if (!(openFlags & modeNoTruncate)) {
            flags |= O_TRUNC;
        }
    }

    // Fills *pError only when one is given; a non-negative cause overrides the one derived from
    // osError.
    auto fail = [&](int osError, int cause = -1) {
        if (pError != nullptr) {
            pError->m_cause = cause >= 0 ? cause : CFileException::OsErrorToCause(osError);
            pError->m_lOsError = osError;
            pError->m_strFileName = fileName;
        }
        return false;
    };

    // An empty path is refused as not found without calling open.
    if (fileName.empty()) {
        return fail(ENOENT);
    }
    int fd;
    do {
        // Non-blocking only while opening: a FIFO would otherwise wait for a writer forever.
        fd = ::open(fileName.c_str(), flags | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return fail(errno);
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        return fail(EISDIR);
    }
    // A FIFO or socket holds no file to read: reading it could block with no end. Refused as
    // open(2) refuses a socket (ENXIO), with the class library's cause for a refused open.
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
        ::close(fd);
        return fail(ENXIO, CFileException::accessDenied);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_hFile = fd;
    m_strFileName = fileName;
    return true;
}

std::uint64_t CFile::GetLength() const {
    struct stat info {};
    if (::fstat(m_hFile, &info) != 0) {
        CFileException::ThrowOsError(errno, m_strFileName);
    }
    return static_cast<std::uint64_t>(info.st_size);
}

std::uint64_t CFile::Seek(std::int64_t offset, SeekPosition from) {
    const int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
    const off_t position = ::lseek(m_hFile, static_cast<off_t>(offset), whence);
    if (position < 0) {
        CFileException::ThrowOsError(errno, m_strFileName);
    }
    return static_cast<std::uint64_t>(position);
}

// An interrupted call is retried; any other error throws, and the count of bytes already read is
// lost.
std::size_t CFile::Read(void* buffer, std::size_t count) {
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(m_hFile, out + done, count - done);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            CFileException::ThrowOsError(errno, m_strFileName);
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

// Loops until every byte is written, since write may take only part of the buffer; interrupted
// calls are retried.
void CFile::Write(const void* buffer, std::size_t count) {
    const auto* in = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t put = ::write(m_hFile, in + done, count - done);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            CFileException::ThrowOsError(errno, m_strFileName);
        }
        done += static_cast<std::size_t>(put);
    }
}

void CFile::Close() {
    if (m_hFile == hFileNull) {
        return;
    }
    // The handle is cleared before closing, so even a throw leaves the object closed and the
    // destructor will not close it again. EINTR is not reported because on Linux the descriptor is
    // released anyway.
    const int fd = m_hFile;
    m_hFile = hFileNull;
    if (::close(fd) != 0 && errno != EINTR) {
        CFileException::ThrowOsError(errno, m_strFileName);
    }
}

void CFile::Abort() {
    if (m_hFile != hFileNull) {
        ::close(m_hFile);
        m_hFile = hFileNull;
    }
}
