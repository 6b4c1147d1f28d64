/*
 * Caches decoded images keyed by image id and pixel size, all under one mutex. Entries sit in a
 * list ordered most recently used first, with an ordered map from key to list position. An insert
 * adds bytes and evicts from the list's tail until under budget; an exact-size Find moves its
 * entry to the front. FindLarger, FindLargestSmaller and Covers scan one image's keys without
 * changing the order. The *Locked helpers, Erase and EvictToBudget expect the mutex already held.
 */
#include "DecodeCache.h"

namespace Gdiplus {

DecodeCache& DecodeCache::Instance() {
    // Built once, on first use, and shared by every caller.
    static DecodeCache cache;
    return cache;
}

void DecodeCache::SetBudget(std::size_t bytes) {
    const std::lock_guard lock(m_mutex);
    m_budget = bytes;
    // Lowering the budget evicts at once.
    EvictToBudget();
}

std::size_t DecodeCache::Budget() const {
    const std::lock_guard lock(m_mutex);
    return m_budget;
}

std::size_t DecodeCache::BytesInUse() const {
    const std::lock_guard lock(m_mutex);
    return m_bytesInUse;
}

std::size_t DecodeCache::EntryCount() const {
    const std::lock_guard lock(m_mutex);
    return m_entries.size();
}

DecodeCache::Counters DecodeCache::GetCounters() const {
    const std::lock_guard lock(m_mutex);
    return m_counters;
}

void DecodeCache::ResetCounters() {
    const std::lock_guard lock(m_mutex);
    m_counters = Counters{};
}

void DecodeCache::CountDecode() {
    const std::lock_guard lock(m_mutex);
    ++m_counters.decodes;
}

void DecodeCache::CountResample() {
    const std::lock_guard lock(m_mutex);
    ++m_counters.resamples;
}

void DecodeCache::Clear() {
    const std::lock_guard lock(m_mutex);
    m_entries.clear();
    m_index.clear();
    m_bytesInUse = 0;
}

QImage DecodeCache::Find(std::uint64_t imageId, const QSize& size) {
    const std::lock_guard lock(m_mutex);
    const auto found = m_index.find(Key{imageId, size.width(), size.height()});
    if (found == m_index.end()) {
        return {};
    }
    // splice moves the node to the front without invalidating the iterator stored in m_index.
    m_entries.splice(m_entries.begin(), m_entries, found->second);
    ++m_counters.hits;
    return found->second->pixels;
}

QImage DecodeCache::FindLarger(std::uint64_t imageId, const QSize& size) const {
    const std::lock_guard lock(m_mutex);
    return FindLargerLocked(imageId, size);
}

QImage DecodeCache::FindLargestSmaller(std::uint64_t imageId, const QSize& size) const {
    const std::lock_guard lock(m_mutex);
    QImage best;
    // Keys sort by id first, so lower_bound at size 0×0 lands on this id's first entry, and the
    // loop stops at the next id.
    for (auto it = m_index.lower_bound(Key{imageId, 0, 0});
         it != m_index.end() && std::get<0>(it->first) == imageId; ++it) {
        const QImage& pixels = it->second->pixels;
        const bool coversSize = pixels.width() >= size.width() && pixels.height() >= size.height();
        // Among the copies too small for the size, this keeps the one with the most bytes.
        if (!coversSize && (best.isNull() || pixels.sizeInBytes() > best.sizeInBytes())) {
            best = pixels;
        }
    }
    return best;
}

bool DecodeCache::Covers(std::uint64_t imageId, const QSize& size) const {
    const std::lock_guard lock(m_mutex);
    return !FindLargerLocked(imageId, size).isNull();
}

QImage DecodeCache::FindLargerLocked(std::uint64_t imageId, const QSize& size) const {
    QImage best;
    for (auto it = m_index.lower_bound(Key{imageId, 0, 0});
         it != m_index.end() && std::get<0>(it->first) == imageId; ++it) {
        const QImage& pixels = it->second->pixels;
        const bool coversSize = pixels.width() >= size.width() && pixels.height() >= size.height();
        // Keeps the smallest copy that covers the size. Example: with 800×600 and 400×300 cached,
        // a request for 300×200 gives the 400×300 copy.
        if (coversSize && (best.isNull() || pixels.sizeInBytes() < best.sizeInBytes())) {
            best = pixels;
        }
    }
    return best;
}

void DecodeCache::Insert(std::uint64_t imageId, const QImage& pixels) {
    const std::lock_guard lock(m_mutex);
    InsertLocked(imageId, pixels);
}

void DecodeCache::InsertIf(std::uint64_t imageId, const QImage& pixels,
                           const std::function<bool()>& stillWanted) {
    const std::lock_guard lock(m_mutex);
    // The check runs with the lock held, so no other cache call comes between it and the insert.
    if (stillWanted()) {
        InsertLocked(imageId, pixels);
    }
}

void DecodeCache::InsertLocked(std::uint64_t imageId, const QImage& pixels) {
    if (pixels.isNull()) {
        return;
    }
    const Key key{imageId, pixels.width(), pixels.height()};
    // An image already cached at the same size is replaced, so its bytes are not counted twice.
    if (const auto found = m_index.find(key); found != m_index.end()) {
        Erase(found->second);
    }
    m_entries.push_front(Entry{key, pixels});
    m_index.emplace(key, m_entries.begin());
    m_bytesInUse += static_cast<std::size_t>(pixels.sizeInBytes());
    EvictToBudget();
}

void DecodeCache::Forget(std::uint64_t imageId) {
    const std::lock_guard lock(m_mutex);
    auto it = m_index.lower_bound(Key{imageId, 0, 0});
    while (it != m_index.end() && std::get<0>(it->first) == imageId) {
        const auto entry = it->second;
        // The iterator is advanced before Erase removes its map entry.
        ++it;
        Erase(entry);
    }
}

void DecodeCache::EvictToBudget() {
    // At least one entry is always kept, so a single image larger than the budget stays cached
    // while the cache is over budget.
    while (m_bytesInUse > m_budget && m_entries.size() > 1) {
        Erase(std::prev(m_entries.end()));
        ++m_counters.evictions;
    }
}

void DecodeCache::Erase(std::list<Entry>::iterator entry) {
    // The bytes are subtracted while the entry is still valid, before it is erased.
    m_bytesInUse -= static_cast<std::size_t>(entry->pixels.sizeInBytes());
    m_index.erase(entry->key);
    m_entries.erase(entry);
}

} // namespace Gdiplus
