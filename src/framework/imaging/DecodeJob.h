#pragma once

// One decode of one image at one size, run by a worker of the DecodeScheduler or, when a
// paint needs it first, by the user-interface thread itself. Whoever claims the job first
// runs it; a paint that finds it running waits for that one decode only.
//
// A job is wanted while a DecodeRequest holds it (a tile that will draw that size) or a
// paint waits for it. A job nobody wants any more (its tile was emptied, resized or
// destroyed) is abandoned: not started if it has not begun, never kept if it has. A job
// whose image is gone (the file was closed) does nothing.
//
// Giving up is final and decided at the same instant as the interest is found gone (one
// atomic value holds both): from then on nobody can attach to the job (TryAddInterest fails),
// so a tile that wants the same size again makes a new job instead of waiting on one that
// will deliver nothing.

#include <QImage>
#include <QSize>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace Gdiplus {

class NativeImage;

class DecodeJob {
public:
    DecodeJob(const std::shared_ptr<NativeImage>& image, std::uint64_t imageId, QSize size);
    DecodeJob(const DecodeJob&) = delete;
    DecodeJob& operator=(const DecodeJob&) = delete;

    std::uint64_t ImageId() const { return m_imageId; }
    QSize Size() const { return m_size; }

    // One more party that will use the decode; false once the job has given up.
    bool TryAddInterest();
    void DropInterest() { m_interest.fetch_sub(1); }
    bool Wanted() const { return m_interest.load() > 0; }
    bool GivenUp() const { return m_interest.load() == kGivenUp; }
    bool Finished() const { return m_state.load() == State::Finished; }

    // For a worker: runs the job unless someone else has claimed it.
    void Run();
    // For a paint: the pixels of this decode, run here if no worker has started it, else
    // waited for. Null when the job was abandoned before decoding or the bytes do not decode.
    QImage Wait();

private:
    enum class State { Queued, Running, Finished };

    // Below any count of interest: no party can attach or drop any more.
    static constexpr int kGivenUp = -(1 << 30);

    bool Claim();
    // Gives the job up when nobody wants it at this instant; true when it did.
    bool GiveUpIfUnwanted();
    QImage Execute();
    void Publish(const QImage& pixels);

    const std::weak_ptr<NativeImage> m_image;
    const std::uint64_t m_imageId;
    const QSize m_size;
    std::atomic<int> m_interest{0};
    std::atomic<State> m_state{State::Queued};

    std::mutex m_mutex;
    std::condition_variable m_finished;
    int m_waiters = 0;
    QImage m_result; // kept only while paints wait for it
};

} // namespace Gdiplus
