/*
 * Filters 16-bit PCM in place through ten parallel band-pass filters and adds their weighted
 * outputs to the direct signal. SelectFormat, called on connection and when a sample brings a new
 * type, picks the coefficient table for the sample rate; without a table Transform leaves the data
 * alone. SetGains turns control values into factors and decides on the bypass. Settings, filter
 * history and dither share one lock, which Transform holds for a whole buffer, so a buffer is
 * processed with one set of gains.
 */
#include "Lumaro/graph/filters/Equalizer.h"

#include "Lumaro/graph/filters/FilterCreation.h"
#include "common/RandomNumbers.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"

#include <cmath>
#include <cstring>

namespace {
// {beta, alpha, gamma} per band, low band first.
constexpr Equalizer::BandTable kBands32k{{
    {0.991703987f, 0.00414799992f, 1.99156594f},
    {0.97667402f, 0.0116630001f, 1.97557199f},
    {0.957872987f, 0.0210640002f, 1.954247f},
    {0.920071006f, 0.0399640016f, 1.906762f},
    {0.870368004f, 0.0648159981f, 1.83442903f},
    {0.659431994f, 0.170284003f, 1.37976801f},
    {0.436957985f, 0.281520993f, 0.549899995f},
    {0.238578007f, 0.380710989f, -0.875806987f},
    {0.249371007f, 0.375315011f, -1.15426803f},
    {0.337307006f, 0.331346989f, -1.33730698f},
}};

// In all three tables alpha equals (1 - beta) / 2 to within rounding, which gives each band a gain
// of 1 at its centre. Changing beta alone would upset that level.
constexpr Equalizer::BandTable kBands44k{{
    {0.993973017f, 0.00301299989f, 1.99390101f},
    {0.983018994f, 0.00848999992f, 1.98243701f},
    {0.96925199f, 0.0153740002f, 1.96733105f},
    {0.941343009f, 0.0293279998f, 1.93425405f},
    {0.904163003f, 0.0479179993f, 1.88486898f},
    {0.739184022f, 0.130408004f, 1.58271801f},
    {0.546889007f, 0.226555005f, 1.01526701f},
    {0.31012699f, 0.344936997f, -0.18141f},
    {0.267123014f, 0.366438001f, -0.521151006f},
    {0.241981f, 0.379009008f, -0.808450997f},
}};

// A band's centre lies at the angle whose cosine is gamma / (1 + beta). The eighth row has gamma
// 0, hence a quarter of the sample rate: 12,000 Hz.
constexpr Equalizer::BandTable kBands48k{{
    {0.994462013f, 0.0027689999f, 1.99440002f},
    {0.984387994f, 0.00780599983f, 1.98389697f},
    {0.97171402f, 0.0141430004f, 1.97009099f},
    {0.945977986f, 0.0270109996f, 1.93997896f},
    {0.911594987f, 0.0442029983f, 1.89524102f},
    {0.757552981f, 0.121223003f, 1.62376702f},
    {0.574223995f, 0.212888002f, 1.11314499f},
    {0.337307006f, 0.331346989f, 0.0f},
    {0.289472997f, 0.355262995f, -0.333739996f},
    {0.256200999f, 0.371899992f, -0.628099978f},
}};

bool IsEqualizedLayout(const WAVEFORMATEX& format)
{
    // A depth of 0 is accepted and handled as 16-bit. A channel count of 0 gets through here too,
    // but Transform stops it before Process divides by the frame size.
    return (format.wBitsPerSample == 16 || format.wBitsPerSample == 0)
        && (format.nSamplesPerSec == 32000 || format.nSamplesPerSec == 44100 || format.nSamplesPerSec == 48000)
        && format.nChannels < Equalizer::kChannelSlots;
}

// The format when the equalizer processes it, else null.
const WAVEFORMATEX* EqualizedFormat(const AM_MEDIA_TYPE& type)
{
    if (type.majortype != MEDIATYPE_Audio || type.subtype != MEDIASUBTYPE_PCM || type.formattype != FORMAT_WaveFormatEx)
        return nullptr;
    const WAVEFORMATEX* format = WaveFormatOf(type);
    if (!format)
        return nullptr;
    if (format->wFormatTag == 1)
        return IsEqualizedLayout(*format) ? format : nullptr;
    // An extensible header names its real encoding in SubFormat, so the tag alone does not prove
    // PCM.
    if (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        const WAVEFORMATEXTENSIBLE* extensible = WaveFormatExtensibleOf(type);
        if (extensible && extensible->SubFormat == MEDIASUBTYPE_PCM && IsEqualizedLayout(*format))
            return format;
    }
    return nullptr;
}

SHORT RoundToSample(double value)
{
    // Limits are tested before the cast because converting an out-of-range double to SHORT is
    // undefined. In the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
    const double rounded = std::nearbyint(value);
    if (rounded >= 32767.0)
        return 32767;
    if (rounded <= -32768.0)
        return -32768;
    return static_cast<SHORT>(rounded);
}
}

Equalizer::Equalizer() : WithInterfaces(Clsid, L"In", L"Out")
{
    Reset();
}

HRESULT Equalizer::SetGains(const float* values)
{
    CriticalSectionLock lock(lock_);
    // Roughly 4 * 4^value: 0 gives 4, 1 gives 16 and -1 gives 1. Process takes a quarter of the
    // input, so these amount to unity, four times and a quarter.
    preamplifier_ =
        static_cast<float>(3.9999978598887034 * std::exp(1.3862947731334367 * values[0]) + 3.7119444716771826e-7);
    bool allZero = values[0] == 0;
    for (int m = 0; m < kBands; ++m) {
        // The subtraction makes the factor practically 0 for a value of 0, so the band adds
        // nothing. A value of 1 gives about 1.001 and -1 about -0.201; added to the direct 0.25,
        // that is about five times or a fifth of the neutral level at the band's centre.
        gains_[m] =
            static_cast<float>(0.25220207857061455 * std::exp(1.6035672360470798 * values[m + 1]) - 0.2522020785283656);
        allZero = allZero && values[m + 1] == 0;
    }
    // Neutral factors are only close to exact, so the bypass is what leaves samples bit for bit
    // unchanged.
    bypass_ = allZero;
    return S_OK;
}

HRESULT Equalizer::IsActive(LONG* active)
{
    if (!active)
        return E_POINTER;
    // The bypass plays no part: a supported format answers 1 even while all controls are 0.
    CriticalSectionLock lock(lock_);
    *active = sampleRate_ != 0 && channels_ != 0 && table_ ? 1 : 0;
    return S_OK;
}

HRESULT Equalizer::CheckInputType(const CMediaType* type)
{
    return type->majortype == MEDIATYPE_Audio ? S_OK : E_FAIL;
}

HRESULT Equalizer::CompleteConnect(PIN_DIRECTION direction, IPin* receivePin)
{
    HRESULT hr = CTransInPlaceFilter::CompleteConnect(direction, receivePin);
    // The format is taken once the output side is connected. If the query below fails, the
    // connection still stands and the earlier format stays.
    if (FAILED(hr) || direction != PINDIR_OUTPUT)
        return hr;
    CMediaType connected;
    if (SUCCEEDED(receivePin->ConnectionMediaType(&connected)))
        SelectFormat(connected);
    return hr;
}

void Equalizer::SelectFormat(const AM_MEDIA_TYPE& type)
{
    CriticalSectionLock lock(lock_);
    const WAVEFORMATEX* format = EqualizedFormat(type);
    sampleRate_ = format ? format->nSamplesPerSec : 0;
    channels_ = format ? format->nChannels : 0;
    switch (sampleRate_) {
    case 32000:
        table_ = &kBands32k;
        break;
    case 44100:
        table_ = &kBands44k;
        break;
    case 48000:
        table_ = &kBands48k;
        break;
    default:
        table_ = nullptr;
        break;
    }
    // Old history belongs to another rate or channel layout. Reset enters the lock again while it
    // is held here, so the lock must allow re-entry by its owner.
    Reset();
}

void Equalizer::Reset()
{
    CriticalSectionLock lock(lock_);
    std::memset(x_, 0, sizeof(x_));
    std::memset(y_, 0, sizeof(y_));
    // A non-negative draw gives -2, -1, 0 or 1, on the preamplified scale. The three history
    // indices need no reset, since all slots are now equal and only their rotation matters.
    for (double& value : dither_)
        value = Random15() % 4 - 2;
    ditherIndex_ = 0;
}

HRESULT Equalizer::Transform(IMediaSample* sample)
{
    AM_MEDIA_TYPE* newType = nullptr;
    // A type attached to the sample applies from this sample on, so it is taken before any data
    // are touched. The returned copy is freed here.
    if (sample->GetMediaType(&newType) == S_OK && newType) {
        SelectFormat(*newType);
        DeleteMediaType(newType);
    }
    if (sample->IsDiscontinuity() == S_OK)
        Reset();
    BYTE* data = nullptr;
    const LONG length = sample->GetActualDataLength();
    if (FAILED(sample->GetPointer(&data)) || !data || length <= 0)
        return S_OK;
    CriticalSectionLock lock(lock_);
    if (!sampleRate_ || !channels_ || !table_ || bypass_)
        return S_OK;
    Process(data, length);
    return S_OK;
}

void Equalizer::Process(BYTE* data, LONG length)
{
    const BandTable& bands = *table_;
    const size_t frameBytes = static_cast<size_t>(channels_) * sizeof(SHORT);
    // Stereo frames take 4 bytes, so 4099 bytes make 1024 frames and leave 3 bytes alone.
    const size_t frames = static_cast<size_t>(length) / frameBytes;
    for (size_t frame = 0; frame < frames; ++frame) {
        BYTE* frameData = data + frame * frameBytes;
        const double d = dither_[ditherIndex_];
        for (int c = 0; c < channels_; ++c) {
            SHORT sample;
            std::memcpy(&sample, frameData + c * sizeof(SHORT), sizeof(sample));
            // All channels of a frame share one dither value. It feeds the bands but is taken out
            // of the direct path below: sample 1000 with factor 4 and dither 1 gives 4001, and
            // 0.25 * 4001 - 0.25 is 1000 again before the bands are added.
            const double in = sample * preamplifier_ + d;
            double sum = 0;
            for (int m = 0; m < kBands; ++m) {
                double* x = x_[m][c];
                double* y = y_[m][c];
                x[now_] = in;
                y[now_] = bands[m].alpha * (x[now_] - x[twoBack_]) + bands[m].gamma * y[previous_]
                    - bands[m].beta * y[twoBack_];
                sum += gains_[m] * y[now_];
            }
            const SHORT out = RoundToSample(0.25 * in + sum - 0.25 * d);
            std::memcpy(frameData + c * sizeof(SHORT), &out, sizeof(out));
        }
        // The indices rotate instead of the data being moved: (2, 1, 0) becomes (0, 2, 1), so the
        // slot just written is now the previous one. This must wait until every channel of the
        // frame is done, because they share the indices.
        now_ = (now_ + 1) % 3;
        previous_ = (previous_ + 1) % 3;
        twoBack_ = (twoBack_ + 1) % 3;
        ditherIndex_ = (ditherIndex_ + 1) % 256;
    }
}

ComPtr<Equalizer> CreateEqualizer(IUnknown* outer, HRESULT* hr)
{
    return CreateOwnFilter<Equalizer>(outer, hr);
}
