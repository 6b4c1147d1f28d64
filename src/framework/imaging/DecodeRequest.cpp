/*
 * Ties a request's life to one unit of a job's interest, taken on Attach and dropped when the
 * request is destroyed.
 */
#include "DecodeRequest.h"

#include "DecodeJob.h"

namespace Gdiplus {

std::unique_ptr<DecodeRequest> DecodeRequest::Attach(std::shared_ptr<DecodeJob> job) {
    if (job == nullptr || !job->TryAddInterest()) {
        return nullptr;
    }
    return std::unique_ptr<DecodeRequest>(new DecodeRequest(std::move(job)));
}

DecodeRequest::~DecodeRequest() {
    m_job->DropInterest();
}

} // namespace Gdiplus
