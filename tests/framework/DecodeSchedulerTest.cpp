// Decoding ahead on the workers: the decode a request starts is the one the draw then uses,
// two sizes of one image decode side by side, a paint runs or waits for its own decode only,
// and decodes nobody wants any more (request dropped, image gone) are never kept. These run
// under the sanitizers too: a race or a use after free here is a fault of the scheduler.

#include "DecodeScheduler.h"
#include "DecodeJob.h"
#include "DecodeRequest.h"
#include "ImageFixtures.h"
#include "NativeImage.h"

#include <QThread>

#include <atomic>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include <vector>

using namespace Gdiplus;
using fixtures::BytesOf;
using fixtures::Encode;

namespace {

DecodeCache& Cache() {
    return DecodeCache::Instance();
}

DecodeScheduler& Scheduler() {
    return DecodeScheduler::Instance();
}

std::uint64_t IdOf(Image& image) {
    return image.SharedNative()->Id();
}

QImage Draw(Image& image, const RectF& dest) {
    return fixtures::RenderWithGraphics(
        QSize(static_cast<int>(dest.GetRight()) + 1, static_cast<int>(dest.GetBottom()) + 1),
        Qt::white, [&](Graphics& graphics) { EXPECT_EQ(graphics.DrawImage(&image, dest), Ok); });
}

class DecodeSchedulerTest : public testing::Test {
protected:
    void TearDown() override {
        Scheduler().SetPaused(false);
        Scheduler().WaitForIdle();
        Cache().SetBudget(DecodeCache::kDefaultBudgetBytes);
    }

    fixtures::ImagingSession m_session;
    SharedBytes m_jpeg = BytesOf(Encode(fixtures::Solid(400, 200, QColor(40, 90, 200)), "jpeg"));
};

TEST_F(DecodeSchedulerTest, ThereIsOneWorkerPerCore) {
    EXPECT_EQ(Scheduler().WorkerCount(), std::max(1, QThread::idealThreadCount()));
}

TEST_F(DecodeSchedulerTest, TwoSizesOfOneImageDecodeSideBySideAndTheDrawsUseThem) {
    Image image(m_jpeg);
    const RectF large(0, 0, 200, 100);
    const RectF small(0, 0, 50, 25);
    // Both asked for before either runs (the large one would cover the small one), then
    // both run at once, one on each worker.
    Scheduler().SetPaused(true);
    const auto first = Scheduler().Request(image, large, 1.0);
    const auto second = Scheduler().Request(image, small, 1.0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(&first->Job(), &second->Job());
    Scheduler().SetPaused(false);
    Scheduler().WaitForIdle();

    EXPECT_EQ(Cache().GetCounters().decodes, 2u);
    EXPECT_EQ(Cache().Find(IdOf(image), QSize(200, 100)).size(), QSize(200, 100));
    EXPECT_EQ(Cache().Find(IdOf(image), QSize(50, 25)).size(), QSize(50, 25));
    // The draws find their pixels ready: no decode of their own.
    EXPECT_TRUE(fixtures::IsNear(Draw(image, large).pixel(100, 50), QColor(40, 90, 200), 8));
    EXPECT_TRUE(fixtures::IsNear(Draw(image, small).pixel(25, 12), QColor(40, 90, 200), 8));
    EXPECT_EQ(Cache().GetCounters().decodes, 2u);
}

TEST_F(DecodeSchedulerTest, RequestsForTheSameSizeShareOneDecode) {
    Image image(m_jpeg);
    Scheduler().SetPaused(true);
    const auto first = Scheduler().Request(image, RectF(0, 0, 100, 50), 1.0);
    const auto second = Scheduler().Request(image, RectF(10, 10, 100, 50), 1.0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(&first->Job(), &second->Job());
    Scheduler().SetPaused(false);
    Scheduler().WaitForIdle();
    EXPECT_EQ(Cache().GetCounters().decodes, 1u);
    // Kept already: nothing more to ask for, at that size or a smaller one.
    EXPECT_EQ(Scheduler().Request(image, RectF(0, 0, 100, 50), 1.0), nullptr);
    EXPECT_EQ(Scheduler().Request(image, RectF(0, 0, 40, 20), 1.0), nullptr);
}

TEST_F(DecodeSchedulerTest, RequestsAskForTheDeviceSizeTheDrawUses) {
    Image image(m_jpeg);
    const auto request = Scheduler().Request(image, RectF(3.5f, 7.25f, 120.5f, 60.25f), 2.0);
    ASSERT_NE(request, nullptr);
    const NativeImage& native = *image.SharedNative();
    EXPECT_EQ(request->Job().Size(), native.DecodeSizeFor(QSizeF(241, 120.5)));
}

TEST_F(DecodeSchedulerTest, APaintRunsItsOwnDecodeWhenNoWorkerHasBegunIt) {
    Image image(m_jpeg);
    Scheduler().SetPaused(true); // the workers start nothing
    const RectF dest(0, 0, 100, 50);
    const auto request = Scheduler().Request(image, dest, 1.0);
    ASSERT_NE(request, nullptr);
    ASSERT_NE(Scheduler().Underway(IdOf(image), QSize(100, 50)), nullptr);

    const QImage painted = Draw(image, dest);
    EXPECT_TRUE(fixtures::IsNear(painted.pixel(50, 25), QColor(40, 90, 200), 8));
    EXPECT_EQ(Cache().GetCounters().decodes, 1u);
    EXPECT_TRUE(request->Job().Finished());
    EXPECT_EQ(Scheduler().Underway(IdOf(image), QSize(100, 50)), nullptr);

    // The worker that then gets to the job finds it done.
    Scheduler().SetPaused(false);
    Scheduler().WaitForIdle();
    EXPECT_EQ(Cache().GetCounters().decodes, 1u);
}

// Noise at a high quality: slow enough to decode that a second worker, if let, starts beside it.
SharedBytes SlowJpeg() {
    QImage noise(2000, 1500, QImage::Format_RGB32);
    std::uint32_t state = 12345;
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = state >> 8;
        }
    }
    return BytesOf(Encode(noise, "jpeg"));
}

// The picture a person waits for is decoded alone: asked for first (here after being asked
// for ahead, behind three shown ones), it starts before them, and none of them starts until it
// is done.
TEST_F(DecodeSchedulerTest, TheDecodeAskedForFirstRunsAloneBeforeTheShownOnes) {
    Image awaited(SlowJpeg());
    std::vector<std::unique_ptr<Image>> shown;
    std::vector<std::unique_ptr<DecodeRequest>> requests;
    Scheduler().SetPaused(true);
    for (int k = 0; k < 3; ++k) {
        shown.push_back(std::make_unique<Image>(m_jpeg));
        requests.push_back(
            Scheduler().Request(*shown.back(), RectF(0, 0, 100, 50), 1.0, DecodePriority::Shown));
    }
    const RectF whole(0, 0, 2000, 1500);
    const auto ahead = Scheduler().Request(awaited, whole, 1.0, DecodePriority::Ahead);
    const auto first = Scheduler().Request(awaited, whole, 1.0, DecodePriority::First);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(&first->Job(), &ahead->Job());

    struct Start {
        std::uint64_t imageId;
        bool firstFinished;
    };
    std::mutex startsMutex;
    std::vector<Start> starts;
    Scheduler().SetStartProbe([&](const DecodeJob& job) {
        const std::lock_guard lock(startsMutex);
        starts.push_back({job.ImageId(), first->Job().Finished()});
    });
    Scheduler().SetPaused(false);
    Scheduler().WaitForIdle();
    Scheduler().SetStartProbe(nullptr);

    ASSERT_EQ(starts.size(), 4u);
    EXPECT_EQ(starts[0].imageId, IdOf(awaited));
    for (std::size_t k = 1; k < starts.size(); ++k) {
        EXPECT_TRUE(starts[k].firstFinished) << "a shown decode started beside the awaited one";
    }
    EXPECT_EQ(Cache().GetCounters().decodes, 4u);
}

TEST_F(DecodeSchedulerTest, ADecodeNobodyWantsAnyMoreIsNeverRunNorKept) {
    Image image(m_jpeg);
    Scheduler().SetPaused(true);
    auto request = Scheduler().Request(image, RectF(0, 0, 100, 50), 1.0);
    ASSERT_NE(request, nullptr);
    request.reset(); // the tile was resized or emptied
    Scheduler().SetPaused(false);
    Scheduler().WaitForIdle();
    EXPECT_EQ(Cache().GetCounters().decodes, 0u);
    EXPECT_EQ(Cache().EntryCount(), 0u);
    EXPECT_EQ(Scheduler().Underway(IdOf(image), QSize(100, 50)), nullptr);
}

TEST_F(DecodeSchedulerTest, ASizeWantedAgainWhileItsOldJobIsGivenUpIsDecodedByANewOne) {
    // Asked for at one size, then at another after a resize (the first request dropped), then
    // at the first size again just as a worker gives the first job up: the new request must
    // not wait on the job that will deliver nothing.
    Image image(m_jpeg);
    const RectF first(0, 0, 100, 50);
    const RectF resized(0, 0, 60, 30);
    Scheduler().SetPaused(true);
    auto request = Scheduler().Request(image, first, 1.0);
    ASSERT_NE(request, nullptr);
    const DecodeJob* givenUpJob = &request->Job();
    auto afterResize = Scheduler().Request(image, resized, 1.0);
    request.reset();

    std::promise<void> givenUp;
    std::promise<void> resume;
    std::shared_future<void> resumed = resume.get_future().share();
    Scheduler().SetGivenUpProbe([&, resumed](const DecodeJob& job) {
        if (&job == givenUpJob) {
            givenUp.set_value();
            resumed.wait();
        }
    });
    Scheduler().SetPaused(false);
    ASSERT_EQ(givenUp.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto wantedAgain = Scheduler().Request(image, first, 1.0);
    resume.set_value();
    Scheduler().WaitForIdle();
    Scheduler().SetGivenUpProbe(nullptr);

    ASSERT_NE(wantedAgain, nullptr);
    EXPECT_NE(&wantedAgain->Job(), givenUpJob);
    // The worker decoded it: the draw finds its pixels and decodes nothing itself.
    EXPECT_FALSE(Cache().Find(IdOf(image), QSize(100, 50)).isNull());
    EXPECT_EQ(Cache().GetCounters().decodes, 2u);
    EXPECT_TRUE(fixtures::IsNear(Draw(image, first).pixel(50, 25), QColor(40, 90, 200), 8));
    EXPECT_EQ(Cache().GetCounters().decodes, 2u);
}

TEST_F(DecodeSchedulerTest, ImagesGoneWhileTheirDecodesAreUnderwayLeaveNothingBehind) {
    // Many decodes on every worker, the images released at once, while some run: no decode
    // of a released image stays in the cache, and nothing reads freed bytes.
    std::vector<std::unique_ptr<DecodeRequest>> requests;
    {
        std::vector<std::shared_ptr<Image>> images;
        for (int k = 0; k < 24; ++k) {
            const QImage picture = fixtures::Solid(600 + k, 400, QColor(10 * k, 80, 160));
            images.push_back(fixtures::MakeImage(BytesOf(Encode(picture, "jpeg"))));
            requests.push_back(Scheduler().Request(*images.back(), RectF(0, 0, 300, 200), 1.0));
            ASSERT_NE(requests.back(), nullptr);
        }
    }
    Scheduler().WaitForIdle();
    EXPECT_EQ(Cache().EntryCount(), 0u);
    EXPECT_EQ(Cache().BytesInUse(), 0u);
}

TEST_F(DecodeSchedulerTest, AOneImageBudgetHoldsWithParallelDecodesAndEveryDrawStillShows) {
    Cache().SetBudget(1);
    std::vector<std::shared_ptr<Image>> images;
    std::vector<std::unique_ptr<DecodeRequest>> requests;
    for (int k = 0; k < 12; ++k) {
        images.push_back(fixtures::MakeImage(
            BytesOf(Encode(fixtures::Solid(200, 100, QColor(20 * k, 200 - 10 * k, 90)), "png"))));
        requests.push_back(Scheduler().Request(*images.back(), RectF(0, 0, 100, 50), 1.0));
    }
    Scheduler().WaitForIdle();
    EXPECT_LE(Cache().EntryCount(), 1u);
    for (int k = 0; k < 12; ++k) {
        const QImage painted = Draw(*images[static_cast<std::size_t>(k)], RectF(0, 0, 100, 50));
        EXPECT_TRUE(fixtures::IsNear(painted.pixel(50, 25), QColor(20 * k, 200 - 10 * k, 90), 2))
            << k;
        EXPECT_LE(Cache().EntryCount(), 1u);
    }
}

TEST_F(DecodeSchedulerTest, UndecodableBytesAreRequestedOnceAndDrawNothing) {
    // A sound header, then image data that fails its check: the header reads, the pixels
    // do not.
    QByteArray broken = Encode(fixtures::Solid(64, 64, Qt::red), "png");
    const qsizetype data = broken.indexOf("IDAT") + 4;
    for (qsizetype k = data; k < data + 8; ++k) {
        broken[k] = static_cast<char>(~broken[k]);
    }
    Image image(BytesOf(broken));
    ASSERT_TRUE(image.HasNativeImage());
    const auto request = Scheduler().Request(image, RectF(0, 0, 64, 64), 1.0);
    ASSERT_NE(request, nullptr);
    Scheduler().WaitForIdle();
    EXPECT_EQ(Scheduler().Request(image, RectF(0, 0, 64, 64), 1.0), nullptr);
    EXPECT_EQ(Cache().GetCounters().decodes, 1u);
}

// Held for a load's layout, the workers start nothing, however long the wait; the layout's
// paint lets them go. Waiting for idle ends the hold too: whoever waits wants the decodes.
TEST_F(DecodeSchedulerTest, HeldForTheLayoutNoDecodeStartsUntilItIsPainted) {
    for (const bool releasedByPaint : {true, false}) {
        SCOPED_TRACE(releasedByPaint ? "layout painted" : "wait for idle");
        Image image(m_jpeg);
        std::atomic<int> starts{0};
        Scheduler().SetStartProbe([&](const DecodeJob&) { ++starts; });
        Scheduler().HoldUntilLayoutPainted();
        const auto request = Scheduler().Request(image, RectF(0, 0, 100, 50), 1.0);
        ASSERT_NE(request, nullptr);
        QThread::msleep(200);
        EXPECT_EQ(starts.load(), 0) << "a decode started before the layout was painted";
        EXPECT_FALSE(request->Job().Finished());
        if (releasedByPaint) {
            Scheduler().LayoutPainted();
            for (int waited = 0; !request->Job().Finished() && waited < 5000; waited += 10) {
                QThread::msleep(10);
            }
        } else {
            Scheduler().WaitForIdle();
        }
        EXPECT_TRUE(request->Job().Finished());
        EXPECT_EQ(starts.load(), 1);
        Scheduler().SetStartProbe(nullptr);
        Cache().Clear();
    }
}

} // namespace
