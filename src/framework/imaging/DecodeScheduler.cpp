/*
 * Runs DecodeJobs on a pool of worker threads, started on the first new job and fed by three
 * queues (first, shown, ahead) under one mutex. Request turns a destination rectangle into a
 * decode size. It then reuses a live, unfinished job for that image and size through the weak
 * m_jobs map, promoting it if asked more urgently, or queues a new one. Workers wait on
 * m_workAvailable until nothing pauses or holds them and a job may start, and m_idle tells
 * WaitForIdle when none is busy. A job removes its own map entry through Forget when it publishes.
 */
#include "DecodeScheduler.h"

#include "DecodeCache.h"
#include "DecodeJob.h"
#include "DecodeRequest.h"
#include "Image.h"
#include "NativeImage.h"

#include <QRectF>
#include <QThread>
#include <QTransform>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace Gdiplus {

DecodeScheduler& DecodeScheduler::Instance() {
    // The cache is made first, so it outlives the workers that store into it.
    DecodeCache::Instance();
    static DecodeScheduler scheduler;
    return scheduler;
}

// At least one worker, whatever idealThreadCount reports.
DecodeScheduler::DecodeScheduler() : m_nWorkers(std::max(1, QThread::idealThreadCount())) {}

DecodeScheduler::~DecodeScheduler() {
    {
        const std::lock_guard lock(m_mutex);
        m_bStopping = true;
        // Clearing pause and hold lets every worker pass its wait; with the queues emptied, each
        // one finds nothing queued and returns.
        m_bPaused = false;
        m_bHeldForLayout = false;
        m_firstQueue.clear(); // at exit nobody waits for a picture any more
        m_queue.clear();
        m_aheadQueue.clear();
    }
    m_workAvailable.notify_all();
    for (std::thread& worker : m_workers) {
        worker.join();
    }
}

int DecodeScheduler::WorkerCount() const {
    return m_nWorkers;
}

void DecodeScheduler::StartWorkersLocked() {
    // Called under m_mutex for each new job; once the pool is full it adds nothing.
    while (static_cast<int>(m_workers.size()) < m_nWorkers) {
        m_workers.emplace_back([this] { WorkerLoop(); });
    }
}

void DecodeScheduler::WorkerLoop() {
    // Decodes run behind the user-interface thread: a layout, a paint or input never waits for
    // a core that a decode holds (on Linux a nice value belongs to one thread). A failure only
    // leaves the worker at the process's own priority.
    static constexpr int kWorkerNice = 10;
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWorkerNice);
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_workAvailable.wait(lock, [this] {
            return m_bStopping || (!m_bPaused && !m_bHeldForLayout && CanStartLocked());
        });
        // Nothing can be queued here only when m_bStopping ended the wait, because otherwise
        // CanStartLocked required a queued job.
        if (!HasQueuedLocked()) {
            return; // stopping
        }
        auto& queue = NextQueueLocked();
        // Remembered so that m_nFirstRunning drops only for a first-queue job; while it is
        // positive, CanStartLocked lets only further first jobs start.
        const bool first = &queue == &m_firstQueue;
        const std::shared_ptr<DecodeJob> job = std::move(queue.front());
        queue.pop_front();
        ++m_nBusy;
        m_nFirstRunning += first ? 1 : 0;
        // Copied under the lock, so SetStartProbe may replace the probe while this job runs
        // unlocked.
        const std::function<void(const DecodeJob&)> startProbe = m_startProbe;
        lock.unlock();
        if (startProbe) {
            startProbe(*job);
        }
        job->Run();
        lock.lock();
        --m_nBusy;
        if (first && --m_nFirstRunning == 0) {
            m_workAvailable.notify_all(); // the others may start again
        }
        if (m_nBusy == 0) {
            m_idle.notify_all();
        }
    }
}

std::deque<std::shared_ptr<DecodeJob>>& DecodeScheduler::NextQueueLocked() {
    // Example: with the first queue empty, one shown job and five ahead, the shown job is taken;
    // the ahead queue is used only when both others are empty.
    if (!m_firstQueue.empty()) {
        return m_firstQueue;
    }
    return m_queue.empty() ? m_aheadQueue : m_queue;
}

std::unique_ptr<DecodeRequest> DecodeScheduler::Request(Image& image, const RectF& destRect,
                                                        qreal devicePixelRatio,
                                                        DecodePriority priority) {
    const std::shared_ptr<NativeImage> native = image.SharedNative();
    const QRectF dest(destRect.X, destRect.Y, destRect.Width, destRect.Height);
    // A null native image, a rectangle without positive width and height (NaN included), or an
    // infinite size gives no request.
    if (native == nullptr || !dest.isValid() || !std::isfinite(dest.width()) ||
        !std::isfinite(dest.height())) {
        return nullptr;
    }
    // The size the draw of the whole image into that rectangle will ask for.
    const QSizeF deviceSize =
        QTransform::fromScale(devicePixelRatio, devicePixelRatio).mapRect(dest).size();
    const QSize size = native->DecodeSizeFor(deviceSize);
    if (native->Undecodable() || DecodeCache::Instance().Covers(native->Id(), size)) {
        return nullptr;
    }
    const Key key{native->Id(), size.width(), size.height()};
    const std::lock_guard lock(m_mutex);
    if (const auto found = m_jobs.find(key); found != m_jobs.end()) {
        // Shared only while it will deliver: a job that has given up makes way for a new one.
        if (std::shared_ptr<DecodeJob> job = found->second.lock(); job && !job->Finished()) {
            // Attach fails if the job gave up since the lookup, because a worker gives up without
            // this lock; the code then falls through and replaces the entry with a new job.
            if (auto request = DecodeRequest::Attach(job)) {
                PromoteLocked(job, priority);
                return request;
            }
        }
    }
    auto job = std::make_shared<DecodeJob>(native, native->Id(), size);
    // The map holds the job only weakly: the queue, its requests and a running thread keep it
    // alive.
    m_jobs[key] = job;
    auto request = DecodeRequest::Attach(job);
    StartWorkersLocked();
    QueueFor(priority).push_back(std::move(job));
    m_workAvailable.notify_one();
    return request;
}

std::deque<std::shared_ptr<DecodeJob>>& DecodeScheduler::QueueFor(DecodePriority priority) {
    switch (priority) {
    case DecodePriority::First:
        return m_firstQueue;
    case DecodePriority::Shown:
        return m_queue;
    case DecodePriority::Ahead:
        break;
    }
    return m_aheadQueue;
}

void DecodeScheduler::PromoteLocked(const std::shared_ptr<DecodeJob>& job,
                                    DecodePriority priority) {
    // Queues from the most urgent: a job moves only to a more urgent one than it is in.
    std::deque<std::shared_ptr<DecodeJob>>* const queues[] = {&m_firstQueue, &m_queue,
                                                              &m_aheadQueue};
    std::deque<std::shared_ptr<DecodeJob>>& target = QueueFor(priority);
    bool moreUrgent = false;
    // Queues ahead of the target are searched but never changed. Once the target is passed, a job
    // found in a less urgent queue moves to the back of the target. Example: asked First for a job
    // in the ahead queue, the job moves; asked Ahead, nothing moves; a job already running is in
    // no queue and stays.
    for (auto* queue : queues) {
        if (queue == &target) {
            moreUrgent = true;
            continue;
        }
        const auto found = std::find(queue->begin(), queue->end(), job);
        if (moreUrgent && found != queue->end()) {
            queue->erase(found);
            target.push_back(job);
            m_workAvailable.notify_one();
            return;
        }
    }
}

std::shared_ptr<DecodeJob> DecodeScheduler::Underway(std::uint64_t imageId, const QSize& size) {
    const std::lock_guard lock(m_mutex);
    const auto found = m_jobs.find(Key{imageId, size.width(), size.height()});
    if (found == m_jobs.end()) {
        return nullptr;
    }
    std::shared_ptr<DecodeJob> job = found->second.lock();
    // Given-up jobs are left out so the paint decodes for itself instead of waiting on a job that
    // will deliver nothing.
    return job && !job->Finished() && !job->GivenUp() ? job : nullptr;
}

void DecodeScheduler::SetGivenUpProbe(std::function<void(const DecodeJob&)> probe) {
    const std::lock_guard lock(m_mutex);
    m_givenUpProbe = std::move(probe);
}

void DecodeScheduler::SetStartProbe(std::function<void(const DecodeJob&)> probe) {
    const std::lock_guard lock(m_mutex);
    m_startProbe = std::move(probe);
}

void DecodeScheduler::NoteGivenUp(const DecodeJob& job) {
    std::function<void(const DecodeJob&)> probe;
    {
        const std::lock_guard lock(m_mutex);
        // Copied under the lock and called outside it, so the probe may call back into the
        // scheduler without blocking on m_mutex.
        probe = m_givenUpProbe;
    }
    if (probe) {
        probe(job);
    }
}

void DecodeScheduler::Forget(const DecodeJob* job) {
    const std::lock_guard lock(m_mutex);
    const auto found = m_jobs.find(Key{job->ImageId(), job->Size().width(), job->Size().height()});
    if (found != m_jobs.end()) {
        const std::shared_ptr<DecodeJob> listed = found->second.lock();
        // A job erases only its own entry or one whose job is gone, so a newer job for the same
        // key that replaced a given-up one stays listed.
        if (listed == nullptr || listed.get() == job) {
            m_jobs.erase(found);
        }
    }
}

void DecodeScheduler::WaitForIdle() {
    LayoutPainted(); // whoever waits for the decodes wants them now
    std::unique_lock lock(m_mutex);
    // While paused, queued jobs no longer count, so the wait ends as soon as no worker is busy.
    m_idle.wait(lock, [this] { return (m_bPaused || !HasQueuedLocked()) && m_nBusy == 0; });
}

void DecodeScheduler::HoldUntilLayoutPainted() {
    const std::lock_guard lock(m_mutex);
    m_bHeldForLayout = true;
}

void DecodeScheduler::LayoutPainted() {
    {
        const std::lock_guard lock(m_mutex);
        if (!m_bHeldForLayout) {
            return;
        }
        m_bHeldForLayout = false;
    }
    m_workAvailable.notify_all();
}

void DecodeScheduler::SetPaused(bool paused) {
    {
        const std::lock_guard lock(m_mutex);
        m_bPaused = paused;
    }
    m_workAvailable.notify_all();
    // Both waits are woken: the workers to take or stop taking jobs, and WaitForIdle, whose
    // condition depends on the pause.
    m_idle.notify_all();
}

} // namespace Gdiplus
