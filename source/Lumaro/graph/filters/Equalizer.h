#pragma once
// The 10-band graphic equalizer with a preamplifier, in place on 16-bit PCM at 32,
// 44.1 or 48 kHz with up to 7 channels. Any other audio passes untouched (IsActive
// answers 0); so does everything while all 11 control values are 0.
//
// Each band is a second-order band-pass over the preamplified input plus dither; the
// output is a quarter of the input plus the bands weighted by their gains, rounded to
// nearest (ties to even) and saturated to 16 bits. Only whole frames are processed:
// the bytes of a trailing partial frame pass unchanged. A discontinuity clears the
// filters' history. A gain change takes effect between buffers.
#include "Lumaro/graph/filters/FilterControls.h"
#include "platform/dshow/core/BaseFilter.h"
#include "platform/dshow/core/TransformFilter.h"

#include <array>

class Equalizer : public WithInterfaces<CTransInPlaceFilter, IEqualizer> {
public:
    static constexpr CLSID Clsid = MakeGuid("956E406A-A3C0-4715-A5A8-31A4BF2CA461");
    static constexpr int kBands = 10;
    static constexpr int kChannelSlots = 8;

    struct Band {
        float beta;
        float alpha;
        float gamma;
    };
    using BandTable = std::array<Band, kBands>;

    Equalizer();

    HRESULT SetGains(const float* values) override;
    HRESULT IsActive(LONG* active) override;

    // Any audio; everything else E_FAIL.
    HRESULT CheckInputType(const CMediaType* type) override;
    HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* receivePin) override;
    HRESULT Transform(IMediaSample* sample) override;

private:
    // Takes the rate and channels of a processed format (else none) and resets.
    void SelectFormat(const AM_MEDIA_TYPE& type);
    void Reset();
    void Process(BYTE* data, LONG length);

    CriticalSection lock_;
    float preamplifier_ = 4.0f;
    std::array<float, kBands> gains_{};
    bool bypass_ = true;
    DWORD sampleRate_ = 0;
    int channels_ = 0;
    const BandTable* table_ = nullptr;
    // Per band and channel slot: the last three inputs and outputs.
    double x_[kBands][kChannelSlots][3]{};
    double y_[kBands][kChannelSlots][3]{};
    int now_ = 2;
    int previous_ = 1;
    int twoBack_ = 0;
    std::array<double, 256> dither_{};
    int ditherIndex_ = 0;
};

// E_OUTOFMEMORY when allocation fails, CLASS_E_NOAGGREGATION with an outer object.
ComPtr<Equalizer> CreateEqualizer(IUnknown* outer, HRESULT* hr);
