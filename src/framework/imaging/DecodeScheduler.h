#pragma once

// Decodes the pictures about to be drawn on a bounded pool of worker threads, one per core,
// so that a first paint finds them ready instead of decoding them one after the other.
//
// A window that knows what it will draw (a tile after a layout, the chooser when it opens)
// asks for each picture at the size it will be drawn (Request); the decode runs on a worker
// and its pixels go into the DecodeCache. The paint then finds them there, or, when the
// decode has not finished, runs or waits for that one decode only (Underway). Workers touch
// no window and only this class's jobs, the cache (locked) and the images' bytes.
//
// Requests are made from the user-interface thread. The workers are standard threads, started
// on the first request, taking jobs first come first served: a picture someone waits for
// alone first, then the pictures shown, then those asked for ahead (thumbnails just past the
// chooser's end). Every finished job is
// announced to the user-interface thread (DecodeLandings), so that a window which drew without
// the picture repaints it.

#include "RectF.h"

#include <QSize>
#include <QSizeF>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

namespace Gdiplus {

class DecodeJob;
class DecodeRequest;
class Image;

enum class DecodePriority {
    // The one picture a person waits for (the first thumbnail of a list just opened): before
    // everything, and alone: no other job starts until it is done, so it has every core's
    // share of the machine and lands after one decode, not after a decode slowed by others.
    First,
    Shown, // drawn now: before everything asked for ahead
    Ahead, // about to be shown (a list scrolling): when nothing shown waits
};

class DecodeScheduler {
public:
    static DecodeScheduler& Instance();
    ~DecodeScheduler();
    DecodeScheduler(const DecodeScheduler&) = delete;
    DecodeScheduler& operator=(const DecodeScheduler&) = delete;

    // The whole image drawn into destRect on a surface of that device pixel ratio, decoded
    // ahead on a worker at the size the draw will ask for. Null when there is nothing to do:
    // the image does not decode, or pixels that cover the size are kept already.
    std::unique_ptr<DecodeRequest> Request(Image& image, const RectF& destRect,
                                           qreal devicePixelRatio,
                                           DecodePriority priority = DecodePriority::Shown);
    // The decode of that image at that size that has not finished yet, or null.
    std::shared_ptr<DecodeJob> Underway(std::uint64_t imageId, const QSize& size);

    int WorkerCount() const;
    // Blocks until every queued decode has run or been abandoned (not while paused).
    void WaitForIdle();
    // From a load until its layout is painted once, workers start no job: on a machine of
    // few cores a decode started during the load takes the core the interface thread needs
    // for that first paint, which then comes late, while the pictures gain nothing by
    // starting a few milliseconds earlier. A paint that needs a picture still runs its decode
    // itself; WaitForIdle ends the hold, as does LayoutPainted.
    void HoldUntilLayoutPainted();
    void LayoutPainted();
    // For tests: while paused, workers take no job; a paint still runs the one it needs.
    void SetPaused(bool paused);
    // For tests: called on the thread running a job right after the job has given up (nobody
    // wanted it when it came to run), before it is finished.
    void SetGivenUpProbe(std::function<void(const DecodeJob&)> probe);
    // For tests: called on a worker right before it runs a job.
    void SetStartProbe(std::function<void(const DecodeJob&)> probe);

private:
    friend class DecodeJob;
    using Key = std::tuple<std::uint64_t, int, int>; // image, width, height

    DecodeScheduler();
    void Forget(const DecodeJob* job);
    void NoteGivenUp(const DecodeJob& job);
    void StartWorkersLocked();
    void WorkerLoop();
    bool HasQueuedLocked() const {
        return !m_firstQueue.empty() || !m_queue.empty() || !m_aheadQueue.empty();
    }
    // A job may start: a first one at any time, others while no first one runs.
    bool CanStartLocked() const {
        return !m_firstQueue.empty() || (m_nFirstRunning == 0 && HasQueuedLocked());
    }
    std::deque<std::shared_ptr<DecodeJob>>& NextQueueLocked();
    std::deque<std::shared_ptr<DecodeJob>>& QueueFor(DecodePriority priority);
    void PromoteLocked(const std::shared_ptr<DecodeJob>& job, DecodePriority priority);

    const int m_nWorkers;
    std::mutex m_mutex;
    std::map<Key, std::weak_ptr<DecodeJob>> m_jobs;      // not finished yet
    std::deque<std::shared_ptr<DecodeJob>> m_firstQueue; // taken before m_queue, run alone
    std::deque<std::shared_ptr<DecodeJob>> m_queue;
    std::deque<std::shared_ptr<DecodeJob>> m_aheadQueue; // taken when m_queue is empty
    std::condition_variable m_workAvailable;
    std::condition_variable m_idle;
    int m_nBusy = 0;
    int m_nFirstRunning = 0;
    bool m_bPaused = false;
    bool m_bHeldForLayout = false;
    bool m_bStopping = false;
    std::vector<std::thread> m_workers;
    std::function<void(const DecodeJob&)> m_givenUpProbe;
    std::function<void(const DecodeJob&)> m_startProbe;
};

} // namespace Gdiplus
