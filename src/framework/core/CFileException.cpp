/*
 * Builds and reports the errors CFile throws. An errno is mapped to one of the class library's
 * causes. A message comes from a per-cause template with %1 replaced by the path, or from the
 * exception's own template. Two process-wide hooks, a message source and a reporter held in
 * function-local statics, can replace how messages are made and shown; SetMessageSource and
 * SetReporter swap them and return the previous one.
 */
#include "CFileException.h"

#include <cerrno>
#include <cstdio>
#include <utility>

namespace {

// %1 stands for the file's path.
const char* MessageTemplate(int cause) {
    // Causes without a template of their own, none and genericException among them, share the last
    // message.
    switch (cause) {
    case CFileException::fileNotFound:
        return "%1 was not found.";
    case CFileException::badPath:
        return "%1 contains an incorrect path.";
    case CFileException::tooManyOpenFiles:
        return "%1 could not be opened because there are too many open files.";
    case CFileException::accessDenied:
        return "Access to %1 was denied.";
    case CFileException::invalidFile:
        return "An incorrect file handle was associated with %1.";
    case CFileException::removeCurrentDir:
        return "%1 could not be removed because it is the current directory.";
    case CFileException::directoryFull:
        return "%1 could not be created because the directory is full.";
    case CFileException::badSeek:
        return "Seek failed on %1.";
    case CFileException::hardIO:
        return "A hardware I/O error was reported while accessing %1.";
    case CFileException::sharingViolation:
        return "Encountered a sharing violation while accessing %1.";
    case CFileException::lockViolation:
        return "Encountered a locking violation while accessing %1.";
    case CFileException::diskFull:
        return "Disk full while accessing %1.";
    case CFileException::endOfFile:
        return "An attempt was made to access %1 past its end.";
    default:
        return "An unexpected error occurred while accessing %1.";
    }
}

// The default reporter prints one line to standard error, ignores the message type and always
// answers 1.
int WriteToStandardError(const std::string& message, unsigned /*nType*/) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1; // IDOK
}

// Made on first use; the message source starts empty, so messages come from the templates until
// one is set.
CFileException::MessageSource& CurrentMessageSource() {
    static CFileException::MessageSource source;
    return source;
}

CFileException::Reporter& CurrentReporter() {
    static CFileException::Reporter reporter = WriteToStandardError;
    return reporter;
}

} // namespace

CFileException::CFileException(int cause, long osError, std::filesystem::path fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName)) {}

// Several errors share a cause. ENXIO, which CFile::Open uses for a FIFO or socket, maps to
// fileNotFound here, which is why Open passes accessDenied itself.
int CFileException::OsErrorToCause(int osError) {
    switch (osError) {
    case 0:
        return none;
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
        return badPath;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return accessDenied;
    case EBADF:
        return invalidFile;
    case EBUSY:
    case ETXTBSY:
        return sharingViolation;
    case ENOLCK:
    case EDEADLK:
        return lockViolation;
    case ESPIPE:
    case EOVERFLOW:
        return badSeek;
    case EIO:
        return hardIO;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return diskFull;
    case EMLINK:
        return directoryFull;
    default:
        return genericException;
    }
}

void CFileException::ThrowOsError(int osError, const std::filesystem::path& fileName) {
    throw CFileException(OsErrorToCause(osError), osError, fileName);
}

// A custom template makes GetErrorMessage skip the message source; the OS error is -1 because none
// is known.
CFileException CFileException::WithMessage(std::string messageTemplate,
                                           std::filesystem::path fileName) {
    CFileException error(genericException, -1, std::move(fileName));
    error.m_strMessageTemplate = std::move(messageTemplate);
    return error;
}

std::string CFileException::GetErrorMessage() const {
    const MessageSource& source = CurrentMessageSource();
    // The installed source is asked only for exceptions without their own template, and it
    // receives the whole exception.
    if (m_strMessageTemplate.empty() && source) {
        return source(*this);
    }
    return GetCauseMessage();
}

std::string CFileException::GetCauseMessage() const {
    std::string text =
        m_strMessageTemplate.empty() ? std::string(MessageTemplate(m_cause)) : m_strMessageTemplate;
    // Only the first %1 is replaced. For example, fileNotFound for /tmp/a gives "/tmp/a was not
    // found.", and an empty path reads as "an unnamed file".
    const std::string name =
        m_strFileName.empty() ? std::string("an unnamed file") : m_strFileName.string();
    const auto at = text.find("%1");
    if (at != std::string::npos) {
        text.replace(at, 2, name);
    }
    return text;
}

int CFileException::ReportError(unsigned nType) const {
    const Reporter& reporter = CurrentReporter();
    // With no reporter set, nothing is shown and 1 is returned.
    return reporter ? reporter(GetErrorMessage(), nType) : 1;
}

const char* CFileException::what() const noexcept {
    // what() may not throw, so a failure while building the message gives a fixed text. The result
    // is stored in m_what and stays valid until the next call on this exception.
    try {
        m_what = GetErrorMessage();
    } catch (...) {
        return "file error";
    }
    return m_what.c_str();
}

// Installing an empty function turns reporting off; the previous reporter is returned so a caller
// can restore it.
CFileException::Reporter CFileException::SetReporter(Reporter reporter) {
    return std::exchange(CurrentReporter(), std::move(reporter));
}

CFileException::MessageSource CFileException::SetMessageSource(MessageSource source) {
    return std::exchange(CurrentMessageSource(), std::move(source));
}
