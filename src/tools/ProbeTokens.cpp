#include "ProbeTokens.h"

#include <algorithm>
#include <cerrno>
#include <sched.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qxvtool {

bool CountedTokens::TryTake() {
    int free = m_free.load();
    while (free > 0) {
        if (m_free.compare_exchange_weak(free, free - 1)) {
            return true;
        }
    }
    return false;
}

void CountedTokens::GiveBack() {
    ++m_free;
}

bool PipeTokens::TryTake() {
    char token = 0;
    while (true) {
        const ssize_t got = ::read(m_readFd, &token, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return got == 1; // EAGAIN: none free now
    }
}

void PipeTokens::GiveBack() {
    const char token = '+';
    // A pipe never holds more tokens than the parent wrote, far below its capacity.
    while (::write(m_writeFd, &token, 1) < 0 && errno == EINTR) {
    }
}

int UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

namespace {
ProbeTokens* g_workerTokens = nullptr;
} // namespace

ProbeTokens* WorkerTokens() {
    return g_workerTokens;
}

void SetWorkerTokens(ProbeTokens* tokens) {
    g_workerTokens = tokens;
}

void RunWithTokens(std::size_t count, ProbeTokens* tokens,
                   const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    std::atomic<int> extrasAtWork{0};
    // An extra thread starts holding a token, and keeps going only while it gets one back.
    const auto extra = [&] {
        while (true) {
            const std::size_t index = next++;
            if (index < count) {
                work(index);
            }
            tokens->GiveBack();
            if (index >= count || !tokens->TryTake()) {
                break;
            }
        }
        --extrasAtWork;
    };
    std::vector<std::thread> extras;
    while (true) {
        // Before each item, another extra thread may join if a token is free.
        if (tokens != nullptr && extrasAtWork < tokens->MostExtraThreads() && next < count &&
            tokens->TryTake()) {
            ++extrasAtWork;
            try {
                extras.emplace_back(extra);
            } catch (const std::system_error&) {
                --extrasAtWork;
                tokens->GiveBack();
            }
        }
        const std::size_t index = next++;
        if (index >= count) {
            break;
        }
        work(index);
    }
    for (std::thread& thread : extras) {
        thread.join();
    }
}

} // namespace qxvtool
