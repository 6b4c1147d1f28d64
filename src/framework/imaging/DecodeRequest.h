#pragma once

// A window's standing request for one image decoded at one size (see DecodeScheduler). The
// decode stays wanted for as long as the request lives: a tile replaces or drops its
// requests when it is emptied, resized or destroyed, and a decode nobody requests any more
// is abandoned, never kept for drawing.

#include <memory>

namespace Gdiplus {

class DecodeJob;

class DecodeRequest {
public:
    // The request for that job, or null when the job has given up and will deliver nothing.
    static std::unique_ptr<DecodeRequest> Attach(std::shared_ptr<DecodeJob> job);
    ~DecodeRequest();
    DecodeRequest(const DecodeRequest&) = delete;
    DecodeRequest& operator=(const DecodeRequest&) = delete;

    const DecodeJob& Job() const { return *m_job; }

private:
    explicit DecodeRequest(std::shared_ptr<DecodeJob> job) : m_job(std::move(job)) {}

    std::shared_ptr<DecodeJob> m_job;
};

} // namespace Gdiplus
