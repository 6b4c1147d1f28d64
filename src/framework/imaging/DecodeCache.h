#pragma once

// The decoded pixels of every image, shared by the whole process and kept within a memory
// budget. An image is decoded at the size it is drawn at (in device pixels), so what is kept
// is what is on screen: one entry per image and decoded size, the least recently used going
// first when the budget is exceeded. The entry just added always stays, even alone over the
// budget, so a picture larger than the budget still draws. An image's entries go with it.
//
// Counters let tests and benchmarks see the work done: decodes (decoder runs, failed ones
// included), resamples (a smaller size made from a larger decode already kept, as thumbnails
// are), hits (a draw served as kept) and evictions. Every operation holds the cache's lock:
// the decoding workers (DecodeScheduler) store their pixels from their own threads.

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <tuple>

namespace Gdiplus {

class DecodeCache {
public:
    // 256 MiB: a screenful of decoded pictures many times over, a small share of memory.
    static constexpr std::size_t kDefaultBudgetBytes = std::size_t{256} << 20;

    struct Counters {
        std::uint64_t decodes = 0;
        std::uint64_t resamples = 0;
        std::uint64_t hits = 0;
        std::uint64_t evictions = 0;
    };

    static DecodeCache& Instance();

    // Sets the budget and evicts down to it at once.
    void SetBudget(std::size_t bytes);
    std::size_t Budget() const;
    std::size_t BytesInUse() const;
    std::size_t EntryCount() const;
    Counters GetCounters() const;
    void ResetCounters();
    void Clear();

    // For the images: the pixels kept for that image at exactly that size (a hit), or null.
    QImage Find(std::uint64_t imageId, const QSize& size);
    // The smallest pixels kept for that image at least as large as size in both directions.
    QImage FindLarger(std::uint64_t imageId, const QSize& size) const;
    // The largest pixels kept for that image that do not cover size, or null: a stand-in to
    // draw scaled up while the decode at that size is underway.
    QImage FindLargestSmaller(std::uint64_t imageId, const QSize& size) const;
    // True when pixels of that image are kept at that size or larger in both directions.
    bool Covers(std::uint64_t imageId, const QSize& size) const;
    // Keeps pixels for the image at their size, then evicts to the budget.
    void Insert(std::uint64_t imageId, const QImage& pixels);
    // Insert, only if stillWanted() answers true, asked under the cache's lock: a worker's
    // decode is kept only while its image lives (Forget takes the same lock) and someone asks.
    void InsertIf(std::uint64_t imageId, const QImage& pixels,
                  const std::function<bool()>& stillWanted);
    void Forget(std::uint64_t imageId);
    void CountDecode();
    void CountResample();

private:
    using Key = std::tuple<std::uint64_t, int, int>; // image, width, height
    struct Entry {
        Key key;
        QImage pixels;
    };

    DecodeCache() = default;
    QImage FindLargerLocked(std::uint64_t imageId, const QSize& size) const;
    void InsertLocked(std::uint64_t imageId, const QImage& pixels);
    void EvictToBudget();
    void Erase(std::list<Entry>::iterator entry);

    mutable std::mutex m_mutex;
    std::size_t m_budget = kDefaultBudgetBytes;
    std::size_t m_bytesInUse = 0;
    std::list<Entry> m_entries; // most recently used first
    std::map<Key, std::list<Entry>::iterator> m_index;
    Counters m_counters;
};

} // namespace Gdiplus
