#pragma once

// Why a file is not shown or read, in the words the user reads: one table for the viewer's
// file-error box and for the error line of `qxv`, so that both name a refusal the same way.
// Every text holds %1, which stands for the file's path.

#include "CFileException.h"

#include <filesystem>
#include <string>

namespace qxv {

enum class Refusal {
    NotFound,          // "%1 was not found."
    Folder,            // "%1 is a folder."
    NotRegularFile,    // a FIFO, a socket or a device: "%1 is not a regular file."
    AccessDenied,      // "Access to %1 was denied."
    TooLarge,          // over kMaxFileBytes
    TooLargeForMemory, // the memory for its images cannot be had
    NotQxvFile,        // "%1 is not a QXV file."
    HeaderTooLarge,    // "%1 has a header too large to be read."
    OtherFileError,    // any other failure: the class library's text for its cause
};

// The table's text for a refusal; null for OtherFileError.
const char* RefusalText(Refusal refusal);

// The refusal that a file error stands for: by its own text when it has one, else by the
// operating system's error.
Refusal RefusalOf(const CFileException& error);

// The one message for a file error, naming the file.
std::string RefusalMessage(const CFileException& error);

// A file error for `path` that carries the table's text for `refusal`.
CFileException Refuse(Refusal refusal, std::filesystem::path path);

// The same error, carrying the table's text for what it stands for (unchanged for
// OtherFileError).
CFileException Worded(CFileException error);

// Makes every file error of the process, whoever raises it (the document's open, the header
// reader), take its text from the table. Programs call it once at start-up.
void WordFileErrorsByRefusal();

} // namespace qxv
