#pragma once

// Who may run extra threads. A check of one file probes its pictures on the calling thread and,
// while it holds a token for each, on extra threads: a token is taken before an extra thread
// probes a picture and given back right after it, so tokens pass between processes that share
// them, and no more cores are busy than there are tokens plus calling threads.
//
// A command run on its own holds a counted pool: the cores it may run on, less its own. The
// workers of a batch run share their parent's pool, a pipe holding one byte a token (GNU
// make's jobserver): the parent writes a token for each job slot left with no file to check,
// so the cores that the last files leave idle help the files still being checked.

#include <atomic>
#include <cstddef>
#include <functional>

namespace qxvtool {

class ProbeTokens {
public:
    virtual ~ProbeTokens() = default;
    // Takes a token if one is free now; never waits.
    virtual bool TryTake() = 0;
    virtual void GiveBack() = 0;
    // The most extra threads worth starting on this machine.
    virtual int MostExtraThreads() const = 0;
};

// A fixed number of tokens within this process.
class CountedTokens final : public ProbeTokens {
public:
    explicit CountedTokens(int count) : m_free(count), m_count(count) {}
    bool TryTake() override;
    void GiveBack() override;
    int MostExtraThreads() const override { return m_count; }

private:
    std::atomic<int> m_free;
    int m_count;
};

// Tokens shared through a pipe: one byte each, read (non-blocking) to take, written to give back.
class PipeTokens final : public ProbeTokens {
public:
    PipeTokens(int readFd, int writeFd, int mostExtraThreads)
        : m_readFd(readFd), m_writeFd(writeFd), m_mostExtraThreads(mostExtraThreads) {}
    bool TryTake() override;
    void GiveBack() override;
    int MostExtraThreads() const override { return m_mostExtraThreads; }

private:
    int m_readFd;
    int m_writeFd;
    int m_mostExtraThreads;
};

// The cores this process may run on (its affinity mask), at least 1.
int UsableCores();

// The pool of a worker process, set once when it starts; null otherwise.
ProbeTokens* WorkerTokens();
void SetWorkerTokens(ProbeTokens* tokens);

// Runs work(0) ... work(count - 1), each once, on the calling thread and on extra threads while
// tokens allow; returns when all are done. Every index runs exactly once, in no set order.
void RunWithTokens(std::size_t count, ProbeTokens* tokens,
                   const std::function<void(std::size_t)>& work);

} // namespace qxvtool
