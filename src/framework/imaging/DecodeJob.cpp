/*
 * Carries one decode through its life: a single atomic counts interest and also marks giving up, a
 * Queued, Running, Finished state is claimed by compare-and-swap so only one caller executes, and
 * a mutex with a condition variable lets paints that lost the claim wait. Run and Wait both go
 * through Claim, Execute and Publish. Publish wakes the waiters, removes the job from the
 * scheduler's map and announces the image.
 */
#include "DecodeJob.h"

#include "DecodeCache.h"
#include "DecodeLandings.h"
#include "DecodeScheduler.h"
#include "NativeImage.h"

namespace Gdiplus {

DecodeJob::DecodeJob(const std::shared_ptr<NativeImage>& image, std::uint64_t imageId, QSize size)
    : m_image(image), m_imageId(imageId), m_size(size) {}

bool DecodeJob::TryAddInterest() {
    int interest = m_interest.load();
    do {
        if (interest == kGivenUp) {
            return false;
        }
    } while (!m_interest.compare_exchange_weak(interest, interest + 1));
    return true;
}

bool DecodeJob::GiveUpIfUnwanted() {
    int unwanted = 0;
    // Succeeds only from exactly zero; with any interest, or when already given up, the value is
    // left alone and false is returned.
    return m_interest.compare_exchange_strong(unwanted, kGivenUp);
}

bool DecodeJob::Claim() {
    State expected = State::Queued;
    return m_state.compare_exchange_strong(expected, State::Running);
}

void DecodeJob::Run() {
    if (Claim()) {
        Publish(Execute());
    }
}

QImage DecodeJob::Wait() {
    if (!TryAddInterest()) {
        return {}; // given up: the paint decodes for itself
    }
    if (Claim()) {
        const QImage pixels = Execute();
        Publish(pixels);
        DropInterest();
        return pixels;
    }
    // Another thread holds the claim. This waiter is counted under the lock before waiting, so
    // Publish, which reads m_waiters under the same lock, keeps the result for it.
    std::unique_lock lock(m_mutex);
    ++m_waiters;
    m_finished.wait(lock, [this] { return m_state.load() == State::Finished; });
    const QImage pixels = m_result;
    if (--m_waiters == 0) {
        m_result = QImage();
    }
    lock.unlock();
    DropInterest();
    return pixels;
}

QImage DecodeJob::Execute() {
    if (GiveUpIfUnwanted()) {
        DecodeScheduler::Instance().NoteGivenUp(*this);
        return {};
    }
    // Holding the image keeps its bytes for the decode; if it goes meanwhile, the cache's
    // entry is dropped with it (Forget), since it can only go once this share is released.
    const std::shared_ptr<NativeImage> image = m_image.lock();
    if (image == nullptr) {
        return {};
    }
    const QImage pixels = image->DecodeCounted(m_size);
    // Asked under the cache's lock, this gives the job up when interest fell to zero during the
    // decode, so the pixels are not kept and any later TryAddInterest fails.
    DecodeCache::Instance().InsertIf(m_imageId, pixels, [this] { return !GiveUpIfUnwanted(); });
    return pixels;
}

void DecodeJob::Publish(const QImage& pixels) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_waiters > 0) {
            m_result = pixels;
        }
        m_state.store(State::Finished);
    }
    m_finished.notify_all();
    DecodeScheduler::Instance().Forget(this);
    DecodeLandings::Announce(m_imageId);
}

} // namespace Gdiplus
