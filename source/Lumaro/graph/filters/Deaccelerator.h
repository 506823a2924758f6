#pragma once
// A pass-through placed in front of a video decoder or renderer: it takes the quality
// reports that come upstream instead of passing them on, and once the picture has
// fallen behind it drops every sample up to the next key frame so that decoding
// catches up. The same filter serves two identities, "Add Deaccelerator" and "QC".
//
// A report counts as late when it is later than the last one and above 0; more than
// three late reports with a lateness above 0.5 s, or any lateness above 1 s, start the
// dropping. A sync point or discontinuity passes and ends it; so does a flush.
#include "platform/dshow/core/TransformFilter.h"

#include <atomic>
#include <functional>

class Deaccelerator : public CTransInPlaceFilter {
public:
    static constexpr CLSID DeacceleratorClsid = MakeGuid("0472E9BF-0CAB-4615-9918-BF0C73D8B98E");
    static constexpr CLSID QcClsid = MakeGuid("37FF39C3-88F2-4200-9042-26440CFCA1F9");

    explicit Deaccelerator(const CLSID& clsid);

    // Every type is accepted.
    HRESULT CheckInputType(const CMediaType* type) override;
    HRESULT CheckTransform(const CMediaType*, const CMediaType*) override { return S_OK; }
    // Keeps the report (S_OK): it does not go further upstream.
    HRESULT AlterQuality(Quality quality) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT BeginFlush() override;
    // The data pass unchanged.
    HRESULT Transform(IMediaSample* sample) override;

private:
    void Clear();

    std::atomic<bool> dropping_{false};
    // 100-ns units, at most 30 s.
    std::atomic<LONG> lateness_{0};
    std::atomic<LONG> lateCount_{0};
};

// Creation functions of the two identities; E_OUTOFMEMORY when allocation fails,
// CLASS_E_NOAGGREGATION with an outer object.
ComPtr<Deaccelerator> CreateDeaccelerator(IUnknown* outer, HRESULT* hr);
ComPtr<Deaccelerator> CreateQcFilter(IUnknown* outer, HRESULT* hr);

// Whether the subtype is decoded video: YV12, IYUV, YUY2, YVYU, YUYV, UYVY, RGB565,
// RGB555, RGB24 or RGB32.
bool IsUncompressedVideoSubtype(const GUID& subtype);

// Hands the filter to the graph-side operation under a reference of its own; when the
// operation succeeds and kept no reference, the caller's reference is released as well,
// so the filter goes. Otherwise only its own reference is balanced.
void ReleaseIfNotKept(const std::function<HRESULT(IBaseFilter*)>& operation, IBaseFilter* filter);
