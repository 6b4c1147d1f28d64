#pragma once

// Bytes that need not be in memory until they are used: either a SharedBytes slice already
// held, or a range of a file opened once (SharedFile) that is read each time it is asked for.
// A large file of pictures then costs no memory for its pictures until one is decoded, and a
// decoded picture's encoded bytes are dropped as soon as the decode is done.

#include "SharedBytes.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CFile;

// A file opened once, read at any offset from any thread: each read names its own position
// (pread), so readers never share a file position. Reads stay within the length the file had
// when it was checked; a file that has shrunk since gives short reads, reported as failures.
class SharedFile {
public:
    SharedFile(std::unique_ptr<CFile> file, std::uint64_t checkedLength);
    ~SharedFile();
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    // The bytes [offset, offset + size), read now into a block of their own. Empty when the
    // range reaches past the checked length, the file is closed, a read fails or comes short,
    // or memory for the block cannot be had: whoever asked then has no bytes, never part of
    // them.
    SharedBytes Read(std::uint64_t offset, std::uint64_t size) const;
    // The same, the first bytes of the range taken from `head` (already read) instead of the
    // file: the rest is read after them.
    SharedBytes ReadAfter(const SharedBytes& head, std::uint64_t offset, std::uint64_t size) const;
    // Bytes read so far by Read, over all threads.
    std::uint64_t BytesRead() const { return m_bytesRead.load(); }

private:
    std::unique_ptr<CFile> m_file;
    std::uint64_t m_checkedLength;
    mutable std::atomic<std::uint64_t> m_bytesRead{0};
};

class DeferredBytes {
public:
    DeferredBytes() = default;
    // Bytes already in memory.
    DeferredBytes(const SharedBytes& bytes) : m_held(bytes), m_size(bytes.size()) {} // NOLINT
    // A range of an open file, read on demand.
    DeferredBytes(std::shared_ptr<const SharedFile> file, std::uint64_t offset, std::uint64_t size);

    std::uint64_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // Whether the bytes stay in the file until asked for.
    bool Deferred() const { return m_file != nullptr; }

    // All the bytes: those held, or read now. Empty when a read fails or comes short.
    SharedBytes Read() const;
    // At most the first `count` bytes, read now unless held.
    SharedBytes ReadPrefix(std::uint64_t count) const;
    // All the bytes, given a prefix that ReadPrefix gave: only the bytes after it are read.
    SharedBytes ReadRest(const SharedBytes& prefix) const;

private:
    SharedBytes m_held;
    std::shared_ptr<const SharedFile> m_file;
    std::uint64_t m_offset = 0;
    std::uint64_t m_size = 0;
};
