/*
 * Sources, a capture and measuring functions for testing audio filters without a sound device. A
 * test builds a format and its bytes, gives them to a source filter, connects that to the filter
 * under test and to the capture, runs them and compares what was collected. Samples arrive on a
 * streaming thread while the test waits on its own, so the capture guards its data with a lock and
 * signals the end through a condition variable. A second source serves a byte stream by position
 * for filters that pull their data, and the last functions measure recorded stereo floats.
 */
#include "AudioTestHelpers.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/SampleInterfaces.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace audio_test {

// The channel mask follows from the channel count, so two types built with the same arguments
// describe the same speakers.
CMediaType PcmType(bool isFloat, WORD bits, WORD channels, DWORD rate)
{
    PcmLayout layout;
    layout.isFloat = isFloat;
    layout.bitsPerSample = bits;
    layout.channels = channels;
    layout.samplesPerSec = rate;
    layout.channelMask = DefaultChannelMask(channels);
    CMediaType type;
    MakePcmType(layout, type);
    return type;
}

std::vector<BYTE> Tone16(double frequency, double amplitude, WORD channels, DWORD rate, double seconds)
{
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<BYTE> bytes;
    bytes.reserve(frames * channels * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        // The amplitude is a share of full scale and must stay within 0 to 1 for the result to fit
        // 16 bits: 0.25 peaks at 32767 * 0.25 = 8191.75, rounded to 8192. Every channel gets this
        // same value, low byte first.
        const auto value = static_cast<std::int16_t>(std::lround(
            32767 * amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / rate)));
        for (WORD channel = 0; channel < channels; ++channel) {
            bytes.push_back(static_cast<BYTE>(value & 0xFF));
            bytes.push_back(static_cast<BYTE>((value >> 8) & 0xFF));
        }
    }
    return bytes;
}

std::vector<std::int16_t> Samples16(const std::vector<BYTE>& bytes)
{
    // An odd byte at the end is dropped by the division.
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

namespace {

// Pushes the bytes downstream in shares of about a tenth of a second, each stamped with its time
// in the stream.
class AudioBytesPin : public CSourceStream {
public:
    AudioBytesPin(CSource& source, const CMediaType& type, std::vector<BYTE> bytes)
            : CSourceStream(source, L"Out"),
              type_(type),
              bytes_(std::move(bytes))
    {
        const WAVEFORMATEX* format = WaveFormatOf(type_);
        // Without a wave format both figures fall back to 1, which keeps the divisions below and
        // in FillBuffer away from zero.
        block_ = format ? format->nBlockAlign : 1;
        rate_ = format ? format->nAvgBytesPerSec : 1;
        // A tenth of a second, cut down to whole frames and never less than one frame. For 16-bit
        // stereo at 11,025 Hz, 44,100 bytes a second give 4410, and taking off 4410 % 4 = 2 leaves
        // 4408 bytes, or 1102 frames.
        share_ = std::max<std::size_t>(rate_ / 10 - rate_ / 10 % block_, block_);
    }

    HRESULT GetMediaType(int position, CMediaType* type) override
    {
        if (position != 0)
            return VFW_S_NO_MORE_ITEMS;
        *type = type_;
        return S_OK;
    }

    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
    {
        // Raises the downstream pin's wishes where they are too small. A buffer must hold a whole
        // share, because FillBuffer copies that much into it at once.
        ALLOCATOR_PROPERTIES wanted{std::max<LONG>(request->cBuffers, 4),
                                    std::max(request->cbBuffer, static_cast<LONG>(share_)),
                                    std::max<LONG>(request->cbAlign, 1), 0};
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(&wanted, &actual);
    }

    HRESULT FillBuffer(IMediaSample* sample) override
    {
        // S_FALSE makes the base class end the stream.
        if (next_ >= bytes_.size())
            return S_FALSE;
        const std::size_t length = std::min(share_, bytes_.size() - next_);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        std::memcpy(data, bytes_.data() + next_, length);
        sample->SetActualDataLength(static_cast<LONG>(length));
        // Both times are computed from the byte position, not by adding up durations, so rounding
        // does not build up and each stop equals the next start. With 176,400 bytes a second,
        // position 17,640 gives 1,000,000, or 100 ms.
        REFERENCE_TIME start = static_cast<REFERENCE_TIME>(next_) * 10000000 / rate_;
        REFERENCE_TIME stop = static_cast<REFERENCE_TIME>(next_ + length) * 10000000 / rate_;
        sample->SetTime(&start, &stop);
        sample->SetDiscontinuity(next_ == 0);
        // Nothing sets the position back, so the bytes are played only once in the life of the
        // pin.
        next_ += length;
        return S_OK;
    }

private:
    CMediaType type_;
    std::vector<BYTE> bytes_;
    std::size_t block_ = 1;
    std::size_t rate_ = 1;
    std::size_t share_ = 1;
    std::size_t next_ = 0;
};

} // namespace

AudioBytesSource::AudioBytesSource(const CMediaType& type, std::vector<BYTE> bytes) : CSource(GUID_NULL)
{
    AddPin(std::make_unique<AudioBytesPin>(*this, type, std::move(bytes)));
}

AudioCapture::AudioCapture() : CBaseRenderer(GUID_NULL)
{}

HRESULT AudioCapture::CheckMediaType(const CMediaType* type)
{
    // Any audio layout is accepted, which leaves the choice of format to the pin upstream.
    return type->majortype == MEDIATYPE_Audio ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// The data is copied because the buffer goes back to its allocator afterwards. One start time is
// kept for each sample, and it stays 0 if the sample has none.
HRESULT AudioCapture::DoRenderSample(IMediaSample* sample)
{
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const LONG length = sample->GetActualDataLength();
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    sample->GetTime(&start, &stop);
    std::lock_guard hold(lock_);
    bytes_.insert(bytes_.end(), data, data + length);
    starts_.push_back(start);
    return S_OK;
}

// The flag is set under the lock that WaitForEnd holds while testing it, so the wake-up cannot be
// missed. It is never cleared, so a capture serves for one run.
HRESULT AudioCapture::EndOfStream()
{
    {
        std::lock_guard hold(lock_);
        end_ = true;
    }
    ended_.notify_all();
    return CBaseRenderer::EndOfStream();
}

bool AudioCapture::WaitForEnd()
{
    std::unique_lock hold(lock_);
    // Returns at once if the end has already come, and false after 30 seconds, so a stalled stream
    // fails the test instead of hanging it.
    return ended_.wait_for(hold, std::chrono::seconds(30), [this] { return end_; });
}

std::vector<BYTE> AudioCapture::Bytes()
{
    std::lock_guard hold(lock_);
    return bytes_;
}

std::vector<REFERENCE_TIME> AudioCapture::Starts()
{
    std::lock_guard hold(lock_);
    return starts_;
}

// An output pin that is read from instead of pushing: the connected filter asks it for
// IAsyncReader and fetches bytes by position.
class MemoryStreamSource::ReaderPin : public CBasePin, public IAsyncReader {
public:
    ReaderPin(MemoryStreamSource& filter, CriticalSection& lock, std::vector<BYTE> bytes)
            : CBasePin(filter, lock, L"Output", PINDIR_OUTPUT),
              bytes_(std::move(bytes))
    {}

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (object && riid == IAsyncReader::Iid) {
            *object = static_cast<IAsyncReader*>(this);
            AddRef();
            return S_OK;
        }
        return CBasePin::QueryInterface(riid, object);
    }
    // Both base classes bring their own AddRef and Release. Sending them all to the pin's keeps
    // one count, whichever interface the caller holds.
    ULONG AddRef() override { return CBasePin::AddRef(); }
    ULONG Release() override { return CBasePin::Release(); }

    HRESULT CheckMediaType(const CMediaType* type) override
    {
        return type->majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, CMediaType* type) override
    {
        if (position != 0)
            return VFW_S_NO_MORE_ITEMS;
        *type = CMediaType(MEDIATYPE_Stream);
        type->SetSubtype(MEDIASUBTYPE_WAVE);
        return S_OK;
    }
    // Stream calls make no sense on an output pin. The two flush calls exist in IPin and in
    // IAsyncReader with the same signature, so each override answers for both.
    HRESULT EndOfStream() override { return E_UNEXPECTED; }
    HRESULT BeginFlush() override { return E_UNEXPECTED; }
    HRESULT EndFlush() override { return E_UNEXPECTED; }

    HRESULT RequestAllocator(IMemAllocator*, ALLOCATOR_PROPERTIES*, IMemAllocator**) override { return E_NOTIMPL; }
    HRESULT Request(IMediaSample*, DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT WaitForNext(DWORD, IMediaSample**, DWORD_PTR*) override { return E_NOTIMPL; }
    HRESULT SyncReadAligned(IMediaSample*) override { return E_NOTIMPL; }
    HRESULT SyncRead(LONGLONG position, LONG length, BYTE* buffer) override
    {
        if (position < 0 || length < 0 || !buffer)
            return E_INVALIDARG;
        const auto size = static_cast<LONGLONG>(bytes_.size());
        // Noted before the length is cut down, so an attempt to read too far is recorded although
        // only real bytes are copied.
        if (position + length > size)
            readPastEnd_ = true;
        // With 100 bytes, a read of 20 at 90 copies 10 and returns S_FALSE. At 150 the difference
        // is negative and is raised to 0, and the source pointer is held at the end of the data.
        const LONGLONG available = std::clamp<LONGLONG>(size - position, 0, length);
        std::memcpy(buffer, bytes_.data() + std::min(position, size), static_cast<std::size_t>(available));
        return available == length ? S_OK : S_FALSE;
    }
    HRESULT Length(LONGLONG* total, LONGLONG* available) override
    {
        *total = *available = static_cast<LONGLONG>(bytes_.size());
        return S_OK;
    }

    std::vector<BYTE> bytes_;
    std::atomic<bool> readPastEnd_{false};
};

MemoryStreamSource::MemoryStreamSource(std::vector<BYTE> bytes) : CBaseFilter(GUID_NULL, lock_)
{
    pin_ = std::make_unique<ReaderPin>(*this, lock_, std::move(bytes));
}

// Defined here because the owning pointer can only destroy ReaderPin where that class is complete.
MemoryStreamSource::~MemoryStreamSource() = default;

CBasePin* MemoryStreamSource::GetPin(int index)
{
    return index == 0 ? pin_.get() : nullptr;
}

bool MemoryStreamSource::ReadPastEnd() const
{
    return pin_->readPastEnd_;
}

HRESULT ConnectPins(IBaseFilter* from, const wchar_t* outName, IBaseFilter* to, const wchar_t* inName)
{
    ComPtr<IPin> out;
    ComPtr<IPin> in;
    if (FAILED(from->FindPin(outName, out.GetAddressOf())) || FAILED(to->FindPin(inName, in.GetAddressOf())))
        return VFW_E_NOT_FOUND;
    // With no type given, the two pins negotiate one themselves.
    return out->Connect(in.Get(), nullptr);
}

void RunFilters(const std::vector<IBaseFilter*>& downstreamFirst)
{
    // Every filter is paused before any of them runs, starting with the last, because a source
    // starts delivering on Pause and whatever follows it must be ready by then.
    for (IBaseFilter* filter : downstreamFirst)
        filter->Pause();
    for (IBaseFilter* filter : downstreamFirst)
        filter->Run(0);
}

void StopFilters(const std::vector<IBaseFilter*>& downstreamFirst)
{
    // Stopping the last filter first frees a delivery blocked in it, so the source's thread can
    // finish when its turn comes. The pins are then disconnected, so connection types must be read
    // before this call.
    for (IBaseFilter* filter : downstreamFirst)
        filter->Stop();
    DisconnectFilters(downstreamFirst);
}

void DisconnectFilters(const std::vector<IBaseFilter*>& filters)
{
    for (IBaseFilter* filter : filters) {
        ComPtr<IEnumPins> pins;
        if (FAILED(filter->EnumPins(pins.GetAddressOf())))
            continue;
        ComPtr<IPin> pin;
        // Disconnect releases one end only, so both filters of a connection have to be in the
        // list. The result is ignored, which lets a guard repeat the work after StopFilters.
        while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK)
            pin->Disconnect();
    }
}

std::vector<float> DiskFloats(const std::vector<unsigned char>& bytes)
{
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// Takes interleaved stereo, finds the peak of each channel, and works out the pitch by counting
// how often the left channel rises through zero. Only frames with sound count as time: 1000 rises
// in 48,000 such frames at 48,000 Hz give 1000 Hz.
PlayedSound MeasureDiskSound(const std::vector<float>& samples, DWORD rate)
{
    // One or two quiet frames are taken for the tone crossing zero; a longer run is a gap.
    constexpr std::size_t kLongestQuiet = 2;
    PlayedSound played;
    const std::size_t frames = samples.size() / 2;
    auto silent = [&](std::size_t frame) {
        return std::fabs(samples[2 * frame]) <= 1e-4f && std::fabs(samples[2 * frame + 1]) <= 1e-4f;
    };
    std::size_t rising = 0;
    float previous = 0;
    // Starts above the limit, so silence before the first sound is treated as a gap and not added
    // to the played frames.
    std::size_t quiet = kLongestQuiet + 1;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        played.leftPeak = std::max(played.leftPeak, std::fabs(samples[2 * frame]));
        played.rightPeak = std::max(played.rightPeak, std::fabs(samples[2 * frame + 1]));
        played.peak = std::max(played.leftPeak, played.rightPeak);
        if (silent(frame)) {
            ++quiet;
            continue;
        }
        const float value = samples[2 * frame];
        // After a gap the last value is forgotten, so no rise is counted across it. A short quiet
        // run belongs to the tone, and its frames are added back.
        if (quiet > kLongestQuiet)
            previous = 0;
        else
            played.frames += quiet;
        quiet = 0;
        ++played.frames;
        // The tone passes exactly through 0 now and then: the last sound before counts.
        if (previous < 0 && value > 0)
            ++rising;
        previous = value;
    }
    // With no sound at all the frequency keeps its initial value and nothing is divided by zero.
    if (played.frames > 0)
        played.frequency = static_cast<double>(rising) * rate / static_cast<double>(played.frames);
    return played;
}

} // namespace audio_test
