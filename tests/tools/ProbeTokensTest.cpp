// The tokens that let a check probe pictures on extra threads: none free, no extra thread; a
// token taken is given back when the work is done, in this process or through a pipe.
#include "ProbeTokens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace qxvtool;

namespace {

// Enough items that extra threads have time to take some while item 0 waits.
constexpr std::size_t kItems = 200;

// Which thread ran each item (every item must run exactly once), and the most items that ran
// at the same time.
struct WorkLog {
    // running counts items in progress; mostRunning keeps the highest value running reached, which
    // is the concurrency the tests bound.
    std::atomic<int> running{0};
    std::atomic<int> mostRunning{0};
    std::mutex mutex;
    // Guarded by mutex, because items on different threads record themselves at the same time.
    std::map<std::size_t, std::vector<std::thread::id>> ranBy;

    void Ran(std::size_t item) {
        const std::lock_guard lock(mutex);
        ranBy[item].push_back(std::this_thread::get_id());
    }
    // Gathers every recorded thread id, sorts them and counts the distinct ones. For example, ids
    // A, B, A give 2.
    std::size_t Threads() {
        std::vector<std::thread::id> seen;
        for (const auto& [item, threads] : ranBy) {
            seen.insert(seen.end(), threads.begin(), threads.end());
        }
        std::sort(seen.begin(), seen.end());
        return static_cast<std::size_t>(std::unique(seen.begin(), seen.end()) - seen.begin());
    }
    // A failed ASSERT here returns only from this helper, so the calling test goes on to its later
    // checks.
    void ExpectEachRanOnce() {
        ASSERT_EQ(ranBy.size(), kItems);
        for (const auto& [item, threads] : ranBy) {
            EXPECT_EQ(threads.size(), 1u) << "item " << item;
        }
    }
};

// With waitForHelp, the first item waits (at most a few seconds) until another thread has run
// one, so that an extra thread that was started is seen at work.
void RunLogged(ProbeTokens* tokens, WorkLog& log, bool waitForHelp) {
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> otherRan{false};
    RunWithTokens(kItems, tokens, [&](std::size_t item) {
        const int now = ++log.running;
        int most = log.mostRunning;
        // compare_exchange_weak reloads most whenever it fails. The loop therefore ends once
        // mostRunning holds now, or once another thread has stored something at least as large.
        // For example, with now 3 and most 2, it stores 3 unless a 4 got there first.
        while (now > most && !log.mostRunning.compare_exchange_weak(most, now)) {
        }
        // Holding item 0 keeps one worker busy so the other items are left for extra threads. The
        // five-second limit lets a run without any helper still finish.
        if (item == 0) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (waitForHelp && !otherRan && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        } else if (std::this_thread::get_id() != caller) {
            otherRan = true;
        }
        log.Ran(item);
        --log.running;
        --log.running;
    });
}

// Counts the free tokens by taking all of them, then gives every one back, so the pool ends as it
// started.
int FreeTokens(ProbeTokens& tokens) {
    int free = 0;
    while (tokens.TryTake()) {
        ++free;
    }
    for (int i = 0; i < free; ++i) {
        tokens.GiveBack();
    }
    return free;
}

TEST(ProbeTokensTest, WithoutAFreeTokenEverythingRunsOnTheCallingThread) {
    CountedTokens none(0);
    // A null pointer and a pool of zero tokens must both leave all the work on the caller.
    for (ProbeTokens* tokens :
         {static_cast<ProbeTokens*>(nullptr), static_cast<ProbeTokens*>(&none)}) {
        WorkLog log;
        RunLogged(tokens, log, false);
        log.ExpectEachRanOnce();
        EXPECT_EQ(log.Threads(), 1u);
    }
}

TEST(ProbeTokensTest, CountedTokensRunExtraThreadsAndComeBack) {
    CountedTokens tokens(3);
    WorkLog log;
    RunLogged(&tokens, log, true);
    log.ExpectEachRanOnce();
    EXPECT_GE(log.Threads(), 2u);
    // At most the caller plus one thread per token, 1 + 3.
    EXPECT_LE(log.mostRunning, 4);
    EXPECT_EQ(FreeTokens(tokens), 3);
}

class PipeTokensTest : public ::testing::Test {
protected:
    // Non-blocking, so that Held's read loop stops at an empty pipe instead of hanging.
    void SetUp() override { ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0); }
    void TearDown() override {
        ::close(ends[0]);
        ::close(ends[1]);
    }
    // Each byte in the pipe is one token. Reading them all also empties the pipe, so the next loop
    // iteration of a test starts from nothing.
    int Held() {
        int held = 0;
        char byte = 0;
        while (::read(ends[0], &byte, 1) == 1) {
            ++held;
        }
        return held;
    }
    int ends[2] = {-1, -1};
};

TEST_F(PipeTokensTest, AnEmptyPipeStartsNoExtraThread) {
    PipeTokens tokens(ends[0], ends[1], 4);
    WorkLog log;
    RunLogged(&tokens, log, false);
    log.ExpectEachRanOnce();
    EXPECT_EQ(log.Threads(), 1u);
    EXPECT_EQ(Held(), 0);
}

TEST_F(PipeTokensTest, ATokenTakenIsWrittenBack) {
    // Held at the end of the first iteration drains its byte, so the second iteration's pool is
    // exactly its two written bytes.
    for (const int written : {1, 2}) {
        SCOPED_TRACE(written);
        for (int i = 0; i < written; ++i) {
            ASSERT_EQ(::write(ends[1], "+", 1), 1);
        }
        PipeTokens tokens(ends[0], ends[1], 4);
        WorkLog log;
        RunLogged(&tokens, log, true);
        log.ExpectEachRanOnce();
        EXPECT_GE(log.Threads(), 2u);
        EXPECT_LE(log.mostRunning, 1 + written);
        EXPECT_EQ(Held(), written);
    }
}

TEST_F(PipeTokensTest, NoMoreExtraThreadsThanTheMachineHas) {
    ASSERT_EQ(::write(ends[1], "+++", 3), 3);
    // The last argument is 1, and three tokens sit in the pipe, yet the test expects exactly one
    // extra thread: mostRunning 2. All three bytes must still be back in the pipe afterwards.
    PipeTokens tokens(ends[0], ends[1], 1);
    WorkLog log;
    RunLogged(&tokens, log, true);
    log.ExpectEachRanOnce();
    EXPECT_GE(log.Threads(), 2u);
    EXPECT_EQ(log.mostRunning, 2);
    EXPECT_EQ(Held(), 3);
}

} // namespace
