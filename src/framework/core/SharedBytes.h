#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// A read-only slice of a shared byte buffer. A whole file is read once into one buffer; every
// image cut out of it keeps its slice, and with it the buffer, alive for as long as it needs
// the bytes, so the images' bytes are never copied and never dangle.
class SharedBytes {
public:
    using Buffer = std::vector<std::uint8_t>;

    SharedBytes() = default;
    explicit SharedBytes(std::shared_ptr<const Buffer> buffer)
        : m_buffer(std::move(buffer)), m_offset(0), m_size(m_buffer ? m_buffer->size() : 0) {}
    // Clamped to the buffer: a slice never reaches outside it.
    SharedBytes(std::shared_ptr<const Buffer> buffer, std::uint64_t offset, std::uint64_t size)
        : m_buffer(std::move(buffer)) {
        const std::uint64_t total = m_buffer ? m_buffer->size() : 0;
        m_offset = static_cast<std::size_t>(offset < total ? offset : total);
        const std::uint64_t remaining = total - m_offset;
        m_size = static_cast<std::size_t>(size < remaining ? size : remaining);
    }

    const std::uint8_t* data() const { return m_buffer ? m_buffer->data() + m_offset : nullptr; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::span<const std::uint8_t> span() const { return {data(), m_size}; }

private:
    std::shared_ptr<const Buffer> m_buffer;
    std::size_t m_offset = 0;
    std::size_t m_size = 0;
};
