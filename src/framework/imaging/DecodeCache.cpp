#include "DecodeCache.h"

namespace Gdiplus {

DecodeCache& DecodeCache::Instance() {
    static DecodeCache cache;
    return cache;
}

void DecodeCache::SetBudget(std::size_t bytes) {
    m_budget = bytes;
    EvictToBudget();
}

void DecodeCache::Clear() {
    m_entries.clear();
    m_index.clear();
    m_bytesInUse = 0;
}

QImage DecodeCache::Find(std::uint64_t imageId, const QSize& size) {
    const auto found = m_index.find(Key{imageId, size.width(), size.height()});
    if (found == m_index.end()) {
        return {};
    }
    m_entries.splice(m_entries.begin(), m_entries, found->second);
    ++m_counters.hits;
    return found->second->pixels;
}

QImage DecodeCache::FindLarger(std::uint64_t imageId, const QSize& size) const {
    QImage best;
    for (auto it = m_index.lower_bound(Key{imageId, 0, 0});
         it != m_index.end() && std::get<0>(it->first) == imageId; ++it) {
        const QImage& pixels = it->second->pixels;
        const bool coversSize = pixels.width() >= size.width() && pixels.height() >= size.height();
        if (coversSize && (best.isNull() || pixels.sizeInBytes() < best.sizeInBytes())) {
            best = pixels;
        }
    }
    return best;
}

void DecodeCache::Insert(std::uint64_t imageId, const QImage& pixels) {
    if (pixels.isNull()) {
        return;
    }
    const Key key{imageId, pixels.width(), pixels.height()};
    if (const auto found = m_index.find(key); found != m_index.end()) {
        Erase(found->second);
    }
    m_entries.push_front(Entry{key, pixels});
    m_index.emplace(key, m_entries.begin());
    m_bytesInUse += static_cast<std::size_t>(pixels.sizeInBytes());
    EvictToBudget();
}

void DecodeCache::Forget(std::uint64_t imageId) {
    auto it = m_index.lower_bound(Key{imageId, 0, 0});
    while (it != m_index.end() && std::get<0>(it->first) == imageId) {
        const auto entry = it->second;
        ++it;
        Erase(entry);
    }
}

void DecodeCache::EvictToBudget() {
    while (m_bytesInUse > m_budget && m_entries.size() > 1) {
        Erase(std::prev(m_entries.end()));
        ++m_counters.evictions;
    }
}

void DecodeCache::Erase(std::list<Entry>::iterator entry) {
    m_bytesInUse -= static_cast<std::size_t>(entry->pixels.sizeInBytes());
    m_index.erase(entry->key);
    m_entries.erase(entry);
}

} // namespace Gdiplus
