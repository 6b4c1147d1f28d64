/*
 * Implements reading on demand. SharedFile checks a requested range, reads it with pread into a
 * fresh block (optionally after a head already read) and counts the file bytes it read.
 * DeferredBytes either hands back its held slice or asks its SharedFile for its range. A prefix
 * read for a quick look can later be completed by ReadRest without reading those bytes again.
 */
#include "DeferredBytes.h"

#include "CFile.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>
#include <unistd.h>

SharedFile::SharedFile(std::unique_ptr<CFile> file, std::uint64_t checkedLength)
    : m_file(std::move(file)), m_checkedLength(checkedLength) {}

SharedFile::~SharedFile() = default;

SharedBytes SharedFile::Read(std::uint64_t offset, std::uint64_t size) const {
    return ReadAfter(SharedBytes(), offset, size);
}

SharedBytes SharedFile::ReadAfter(const SharedBytes& head, std::uint64_t offset,
                                  std::uint64_t size) const {
    // Every refusal gives empty, never a partial slice; the off_t bound keeps the pread position
    // from overflowing. Example: checked length 100, offset 90, size 20: 20 > 100 - 90, so empty.
    if (head.size() > size || m_file == nullptr || !m_file->IsOpen() || size == 0 ||
        offset > m_checkedLength || size > m_checkedLength - offset ||
        offset + size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return {};
    }
    std::shared_ptr<std::uint8_t[]> block;
    try {
        // The block is not zero-filled, since the head copy and the reads below overwrite every
        // byte of it.
        block = std::make_shared_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return {};
    }
    std::copy(head.data(), head.data() + head.size(), block.get());
    std::uint64_t done = head.size();
    while (done < size) {
        const ssize_t got =
            ::pread(m_file->m_hFile, block.get() + done, static_cast<std::size_t>(size - done),
                    static_cast<off_t>(offset + done));
        // A read cut short by a signal is simply retried at the same position.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return {}; // an error, or the file is shorter than when it was checked
        }
        done += static_cast<std::uint64_t>(got);
        // Only bytes taken from the file are counted, not the head copied in.
        m_bytesRead.fetch_add(static_cast<std::uint64_t>(got));
    }
    return SharedBytes(SharedBytes::Block(std::move(block)), static_cast<std::size_t>(size), 0,
                       size);
}

DeferredBytes::DeferredBytes(std::shared_ptr<const SharedFile> file, std::uint64_t offset,
                             std::uint64_t size)
    : m_file(std::move(file)), m_offset(offset), m_size(m_file != nullptr ? size : 0) {}

SharedBytes DeferredBytes::Read() const {
    return m_file != nullptr ? m_file->Read(m_offset, m_size) : m_held;
}

SharedBytes DeferredBytes::ReadPrefix(std::uint64_t count) const {
    // A count at or past the size falls back to the whole read, so no longer-than-held file range
    // is asked for.
    if (count >= m_size) {
        return Read();
    }
    return m_file != nullptr ? m_file->Read(m_offset, count)
                             : m_held.First(static_cast<std::size_t>(count));
}

SharedBytes DeferredBytes::ReadRest(const SharedBytes& prefix) const {
    // For held bytes, or a prefix that already covers everything, the prefix is returned when it
    // is exactly the size, else everything is read afresh.
    if (m_file == nullptr || prefix.size() >= m_size) {
        return prefix.size() == m_size ? prefix : Read();
    }
    return m_file->ReadAfter(prefix, m_offset, m_size);
}
