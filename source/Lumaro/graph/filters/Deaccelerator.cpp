/*
 * Passes each sample on or swallows it, depending on the lateness last reported from downstream.
 * Reports and samples meet only in three atomic members: AlterQuality updates the lateness and its
 * count, Receive reads both and latches the dropping, and Clear resets all three where decoding
 * can start afresh.
 */
#include "Lumaro/graph/filters/Deaccelerator.h"

#include "Lumaro/graph/filters/FilterCreation.h"
#include "platform/dshow/core/Guids.h"

#include <algorithm>

namespace {
constexpr REFERENCE_TIME kMostLateness = 300000000;
constexpr LONG kLateDropping = 5000000;
constexpr LONG kLateAtOnce = 10000000;
constexpr LONG kLateReports = 3;

}

Deaccelerator::Deaccelerator(const CLSID& clsid) : CTransInPlaceFilter(clsid, L"In", L"Out")
{}

HRESULT Deaccelerator::CheckInputType(const CMediaType*)
{
    return S_OK;
}

HRESULT Deaccelerator::AlterQuality(Quality quality)
{
    // An equal report counts too. From a cleared state, reports of 0.2, 0.4, 0.6 and 0.8 s bring
    // the count to 4, enough to start dropping at the next ordinary sample.
    if (quality.Late >= lateness_ && quality.Late > 0)
        ++lateCount_;
    else
        lateCount_ = 0;
    // The clamp makes the 64-bit value fit a LONG, which holds about 214 s in these units.
    lateness_ = static_cast<LONG>(std::clamp(quality.Late, -kMostLateness, kMostLateness));
    return S_OK;
}

void Deaccelerator::Clear()
{
    dropping_ = false;
    lateness_ = 0;
    lateCount_ = 0;
}

HRESULT Deaccelerator::Receive(IMediaSample* sample)
{
    // Tested first, so that reports about earlier samples do not swallow the key frame that
    // decoding resumes from.
    if (sample->IsSyncPoint() == S_OK || sample->IsDiscontinuity() == S_OK)
        Clear();
    if (lateCount_ > kLateReports && lateness_ > kLateDropping)
        dropping_ = true;
    // The flag outlives the lateness: a better report does not end the dropping. S_OK keeps the
    // upstream filter sending.
    if (lateness_ > kLateAtOnce) {
        dropping_ = true;
        return S_OK;
    }
    if (dropping_)
        return S_OK;
    return CTransInPlaceFilter::Receive(sample);
}

HRESULT Deaccelerator::BeginFlush()
{
    Clear();
    return CTransInPlaceFilter::BeginFlush();
}

HRESULT Deaccelerator::Transform(IMediaSample*)
{
    return S_OK;
}

ComPtr<Deaccelerator> CreateDeaccelerator(IUnknown* outer, HRESULT* hr)
{
    return CreateOwnFilter<Deaccelerator>(outer, hr, Deaccelerator::DeacceleratorClsid);
}

ComPtr<Deaccelerator> CreateQcFilter(IUnknown* outer, HRESULT* hr)
{
    return CreateOwnFilter<Deaccelerator>(outer, hr, Deaccelerator::QcClsid);
}

bool IsUncompressedVideoSubtype(const GUID& subtype)
{
    for (const GUID& decoded :
         {MEDIASUBTYPE_YV12, MEDIASUBTYPE_IYUV, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_YVYU, MEDIASUBTYPE_YUYV,
          MEDIASUBTYPE_UYVY, MEDIASUBTYPE_RGB565, MEDIASUBTYPE_RGB555, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32}) {
        if (subtype == decoded)
            return true;
    }
    return false;
}

void ReleaseIfNotKept(const std::function<HRESULT(IBaseFilter*)>& operation, IBaseFilter* filter)
{
    filter->AddRef();
    HRESULT hr = operation(filter);
    const ULONG remaining = filter->Release();
    // A count of 1 is the caller's own reference, provided it held just one. The filter is then
    // gone and the caller must not touch it again.
    if (SUCCEEDED(hr) && remaining == 1)
        filter->Release();
}
