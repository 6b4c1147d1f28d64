#pragma once

#include "CFileException.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

// The class library's file class, on POSIX file descriptors.
//
// Open flags keep the class library's values, so code written against it passes the same
// numbers. On Linux the sharing modes (shareExclusive, shareDenyWrite, shareDenyRead,
// shareDenyNone) have no meaning: files are not locked against other openers, and these bits
// are accepted and ignored. A file opened "without sharing" can therefore still be written by
// another process meanwhile; readers must not rely on the bytes standing still.
// modeNoInherit is likewise ignored: every descriptor is opened close-on-exec.
class CFile {
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    static constexpr int hFileNull = -1;

    CFile();
    // Opens the file or throws a CFileException that names the cause.
    CFile(const std::filesystem::path& fileName, unsigned openFlags);
    virtual ~CFile();

    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens the file; on failure fills *pError (when given) and returns false. Never throws.
    // Opening a directory fails with accessDenied (EISDIR), a FIFO or a socket with
    // accessDenied (ENXIO).
    virtual bool Open(const std::filesystem::path& fileName, unsigned openFlags,
                      CFileException* pError = nullptr);
    // These throw a CFileException when the operating system reports an error.
    virtual std::uint64_t GetLength() const;
    virtual std::uint64_t Seek(std::int64_t offset, SeekPosition from);
    std::uint64_t SeekToEnd() { return Seek(0, end); }
    void SeekToBegin() { Seek(0, begin); }
    // Reads up to count bytes; returns how many were read, fewer only at the end of the file.
    virtual std::size_t Read(void* buffer, std::size_t count);
    virtual void Write(const void* buffer, std::size_t count);
    // Closes the file; throws when closing reports an error. Does nothing when not open.
    virtual void Close();
    // Closes the file, ignoring errors. Never throws.
    virtual void Abort();

    bool IsOpen() const { return m_hFile != hFileNull; }
    const std::filesystem::path& GetFilePath() const { return m_strFileName; }

    int m_hFile = hFileNull;

protected:
    std::filesystem::path m_strFileName;
};
