/*
 * Maps file errors to refusals and words them from one table of texts, each holding %1 for the
 * path. A refusal is found either by matching an error's own text against the table or, when the
 * error has no text, by its operating-system error code. Worded and RefusalMessage both go through
 * RefusalOf and RefusalText. WordFileErrorsByRefusal installs RefusalMessage as the message source
 * for the file exception class.
 */
#include "QxvRefusals.h"

#include "QxvPayload.h"

#include <array>
#include <cerrno>
#include <utility>

namespace qxv {

namespace {

struct RefusalEntry {
    Refusal refusal;
    const char* text;
};

// The TooLarge text names 1024 MiB, so changing kMaxFileBytes stops compilation until that text is
// changed to match.
static_assert(kMaxFileBytes == std::uint64_t{1024} << 20, "the TooLarge text names the limit");

// OtherFileError has no entry, so RefusalText returns null for it.
constexpr std::array kRefusalTable{
    RefusalEntry{Refusal::NotFound, "%1 was not found."},
    RefusalEntry{Refusal::Folder, "%1 is a folder."},
    RefusalEntry{Refusal::NotRegularFile, "%1 is not a regular file."},
    RefusalEntry{Refusal::AccessDenied, "Access to %1 was denied."},
    RefusalEntry{Refusal::TooLarge, "%1 is too large: files over 1024 MiB are not read."},
    RefusalEntry{Refusal::TooLargeForMemory, "%1 is too large to be held in memory."},
    RefusalEntry{Refusal::NotQxvFile, "%1 is not a QXV file."},
    RefusalEntry{Refusal::HeaderTooLarge, "%1 has a header too large to be read."},
};

// Any error code not listed here maps to OtherFileError.
Refusal RefusalOfOsError(long osError) {
    switch (osError) {
    case ENOENT:
        return Refusal::NotFound;
    case EISDIR:
        return Refusal::Folder;
    // What open(2) answers for a socket, and for a device node without its device; the file
    // class answers it for a FIFO.
    case ENXIO:
    case ENODEV:
        return Refusal::NotRegularFile;
    case EACCES:
    case EPERM:
        return Refusal::AccessDenied;
    case EFBIG:
        return Refusal::TooLarge;
    case ENOMEM:
        return Refusal::TooLargeForMemory;
    default:
        return Refusal::OtherFileError;
    }
}

} // namespace

const char* RefusalText(Refusal refusal) {
    for (const RefusalEntry& entry : kRefusalTable) {
        if (entry.refusal == refusal) {
            return entry.text;
        }
    }
    return nullptr;
}

Refusal RefusalOf(const CFileException& error) {
    // An error that carries a text is judged by that text alone. A text that is not in the table
    // gives OtherFileError, whatever its error code.
    if (!error.m_strMessageTemplate.empty()) {
        for (const RefusalEntry& entry : kRefusalTable) {
            if (error.m_strMessageTemplate == entry.text) {
                return entry.refusal;
            }
        }
        return Refusal::OtherFileError;
    }
    return RefusalOfOsError(error.m_lOsError);
}

CFileException Worded(CFileException error) {
    if (const char* text = RefusalText(RefusalOf(error))) {
        // For OtherFileError the error is returned with its template unchanged.
        error.m_strMessageTemplate = text;
    }
    return error;
}

std::string RefusalMessage(const CFileException& error) {
    const CFileException worded = Worded(error);
    // With no template, the message falls back to the class library's text for the cause.
    return worded.m_strMessageTemplate.empty() ? worded.GetCauseMessage()
                                               : worded.GetErrorMessage();
}

CFileException Refuse(Refusal refusal, std::filesystem::path path) {
    const char* text = RefusalText(refusal);
    // When the refusal has no text, an empty template is passed, so RefusalOf later falls back to
    // the error code.
    return CFileException::WithMessage(text != nullptr ? text : "", std::move(path));
}

void WordFileErrorsByRefusal() {
    CFileException::SetMessageSource(&RefusalMessage);
}

} // namespace qxv
