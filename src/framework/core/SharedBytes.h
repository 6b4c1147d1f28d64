#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// A read-only slice of a shared block of bytes. A file's bytes are read once into blocks; every
// image cut out of them keeps its slice, and with it the block, alive for as long as it needs
// the bytes, so the images' bytes are never copied and never dangle.
class SharedBytes {
public:
    using Buffer = std::vector<std::uint8_t>;
    // A block allocated for overwriting (not zero-filled first), as a file read fills it.
    using Block = std::shared_ptr<const std::uint8_t[]>;

    SharedBytes() = default;
    explicit SharedBytes(const std::shared_ptr<const Buffer>& buffer)
        : SharedBytes(buffer, 0, buffer ? buffer->size() : 0) {}
    // Clamped to the buffer: a slice never reaches outside it.
    SharedBytes(const std::shared_ptr<const Buffer>& buffer, std::uint64_t offset,
                std::uint64_t size)
        : SharedBytes(buffer, buffer ? buffer->data() : nullptr, buffer ? buffer->size() : 0,
                      offset, size) {}
    // A slice of a block of blockSize bytes, clamped to the block.
    SharedBytes(const Block& block, std::size_t blockSize, std::uint64_t offset, std::uint64_t size)
        : SharedBytes(block, block ? block.get() : nullptr, block ? blockSize : 0, offset, size) {}

    const std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::span<const std::uint8_t> span() const { return {data(), m_size}; }
    // The first `count` bytes (all of them when fewer), keeping the same block alive.
    SharedBytes First(std::size_t count) const {
        SharedBytes first = *this;
        first.m_size = count < m_size ? count : m_size;
        return first;
    }

private:
    SharedBytes(std::shared_ptr<const void> owner, const std::uint8_t* base, std::size_t total,
                std::uint64_t offset, std::uint64_t size)
        : m_owner(std::move(owner)) {
        const std::size_t start = static_cast<std::size_t>(offset < total ? offset : total);
        const std::uint64_t remaining = total - start;
        m_size = static_cast<std::size_t>(size < remaining ? size : remaining);
        m_data = base != nullptr ? base + start : nullptr;
    }

    std::shared_ptr<const void> m_owner; // keeps the bytes alive
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};
