#include "DecodeRequest.h"

#include "DecodeJob.h"

namespace Gdiplus {

DecodeRequest::DecodeRequest(std::shared_ptr<DecodeJob> job) : m_job(std::move(job)) {
    m_job->AddInterest();
}

DecodeRequest::~DecodeRequest() {
    m_job->DropInterest();
}

} // namespace Gdiplus
