/*
 * Packs a page request into a job that can outlive the caller's arguments, since it holds its own
 * copies of both parameters. A failed copy does not fail the job: the error code travels in that
 * parameter's place.
 */
#include "Lumaro/ui/EngineQueues.h"

namespace {

void CopyOrError(Variant& target, const VARIANT& source)
{
    const HRESULT hr = VariantCopy(&target, &source);
    if (FAILED(hr)) {
        target.Clear();
        target.vt = VT_ERROR;
        target.scode = hr;
    }
}

} // namespace

std::unique_ptr<PageCreateJob> MakePageCreateJob(std::wstring pageName, const VARIANT& param1, const VARIANT& param2,
                                                 ILumaroPropertyBag* propertyBag, VARIANT_BOOL startSequence)
{
    auto job = std::make_unique<PageCreateJob>();
    job->pageName = std::move(pageName);
    CopyOrError(job->param1, param1);
    CopyOrError(job->param2, param2);
    job->propertyBag = propertyBag;
    job->startSequence = startSequence;
    return job;
}
