/*
 * Provides small video filters for testing graphs: sources push numbered samples or stored
 * pictures, transforms pass or copy them, and a renderer records what arrives. NumberedPin writes
 * each sample's number into its first bytes and NullRenderer reads it back, so both ends can be
 * compared by order, times and flags. In NumberedPin the seeking values are guarded by
 * seekingLock_, the gate and the lateness reports by gateLock_. A new start or rate on a live
 * stream flushes, stops the worker, moves next_ and runs the worker again. Filters given the same
 * Journal leave one common sequence of state calls, each noted before the base class acts.
 */
#include "platform/dshow/core/GraphTestHelpers.h"

#include "platform/com/TaskMem.h"
#include "platform/dshow/core/Codes.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace graph_test {

void Journal::Add(const std::wstring& entry)
{
    std::lock_guard lock(lock_);
    entries_.push_back(entry);
}

std::vector<std::wstring> Journal::Entries()
{
    // Returns a copy, so the caller can walk it while filters on other threads go on adding.
    std::lock_guard lock(lock_);
    return entries_;
}

CMediaType VideoType(const GUID& subtype)
{
    CMediaType type(MEDIATYPE_Video);
    type.SetSubtype(subtype);
    type.SetFormatType(FORMAT_None);
    type.SetSampleSize(4);
    return type;
}

namespace {
// Compares major type and subtype alone; format type, format block and sample size never cause a
// refusal.
bool HasSubtype(const std::vector<GUID>& subtypes, const CMediaType* type)
{
    return type->majortype == MEDIATYPE_Video
        && std::find(subtypes.begin(), subtypes.end(), type->subtype) != subtypes.end();
}

void Note(Journal* journal, const std::wstring& name, const wchar_t* what)
{
    // The journal is optional, and null turns the notes off.
    if (journal)
        journal->Add(name + L":" + what);
}
}

NumberedPin::NumberedPin(NumberedSource& source, std::vector<GUID> subtypes, int count, LONG sampleSize)
        : CSourceStream(source, L"Out"),
          CSourceSeeking(seekingSection_),
          subtypes_(std::move(subtypes)),
          count_(count),
          sampleSize_(sampleSize)
{
    // kFrame is 64 bits wide, so the product is too. 100 samples give 10000000 units of 100 ns,
    // which is one second.
    duration_ = stop_ = count * kFrame;
}

HRESULT NumberedPin::QueryInterface(REFIID riid, void** object)
{
    // The cast selects the IMediaSeeking base, whose address can differ from that of the pin.
    // AddRef goes to CSourceStream, so references taken through either interface share one count.
    if (object && riid == IMediaSeeking::Iid) {
        *object = static_cast<IMediaSeeking*>(this);
        AddRef();
        return S_OK;
    }
    return CSourceStream::QueryInterface(riid, object);
}

HRESULT NumberedPin::GetMediaType(int position, CMediaType* type)
{
    // With two subtypes, positions 0 and 1 give a type and position 2 ends the enumeration.
    if (position < 0 || position >= static_cast<int>(subtypes_.size()))
        return VFW_S_NO_MORE_ITEMS;
    *type = VideoType(subtypes_[static_cast<size_t>(position)]);
    return S_OK;
}

HRESULT NumberedPin::CheckMediaType(const CMediaType* type)
{
    // S_FALSE is a refusal but still a success code, so callers must compare with S_OK rather than
    // use SUCCEEDED.
    return HasSubtype(subtypes_, type) ? S_OK : S_FALSE;
}

HRESULT NumberedPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    // The peer's request can raise these values but not lower them. With a sampleSize_ of 4096, a
    // request for 2 buffers of 8192 bytes and alignment 0 becomes 4 buffers of 8192 bytes with
    // alignment 1.
    ALLOCATOR_PROPERTIES wanted{std::max<LONG>(request->cBuffers, 4), std::max(request->cbBuffer, sampleSize_),
                                std::max<LONG>(request->cbAlign, 1), 0};
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(&wanted, &actual);
}

HRESULT NumberedPin::FillBuffer(IMediaSample* sample)
{
    {
        std::unique_lock lock(gateLock_);
        // An open gate lets every fill through. A held one needs a release for each fill, and
        // releases add up: after ReleaseSamples(3) three fills pass and the fourth waits. An
        // interruption also ends the wait, and is tested first below so that it uses up no
        // release.
        gateChanged_.wait(lock, [this] { return !held_ || released_ > 0 || interrupted_; });
        if (interrupted_)
            return S_FALSE;
        if (held_)
            --released_;
    }
    REFERENCE_TIME start;
    double rate;
    {
        // Start and rate are copied together, so a seek from another thread cannot mix an old
        // start with a new rate in one sample's times.
        CriticalSectionLock lock(seekingLock_);
        start = start_;
        rate = rate_;
    }
    if (next_ >= count_)
        return S_FALSE;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // Only the number is written; the rest of the sample keeps what the buffer held. sampleSize_
    // must therefore be at least sizeof(int).
    std::memcpy(data, &next_, sizeof(next_));
    sample->SetActualDataLength(sampleSize_);
    // Stream times start at the seek position and run faster by the rate.
    REFERENCE_TIME from = static_cast<REFERENCE_TIME>((next_ * kFrame - start) / rate);
    // With start 500000 and rate 2, sample 7 runs from 100000 to 150000. A start inside a sample
    // gives a negative time: at 550000 and rate 1, sample 5 runs from -50000 to 50000.
    REFERENCE_TIME to = static_cast<REFERENCE_TIME>(((next_ + 1) * kFrame - start) / rate);
    sample->SetTime(&from, &to);
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(discontinuity_);
    // Only the first sample after each start of play carries the mark.
    discontinuity_ = false;
    ++next_;
    return S_OK;
}

HRESULT NumberedPin::OnThreadStartPlay()
{
    // The lock keeps start, stop and rate consistent within the segment. next_ is left alone, so a
    // restart without a seek carries on with the next number.
    CriticalSectionLock lock(seekingLock_);
    discontinuity_ = true;
    return DeliverNewSegment(start_, stop_, rate_);
}

HRESULT NumberedPin::Inactive()
{
    {
        // Set under the lock, because a worker that has just tested the condition but is not yet
        // asleep would otherwise miss the wake-up.
        std::lock_guard lock(gateLock_);
        interrupted_ = true;
    }
    gateChanged_.notify_all();
    // The base class ends the worker, which must not be sitting at the gate by then. The flag is
    // cleared only afterwards: cleared sooner, a woken worker could find the gate still held and
    // go back to waiting.
    HRESULT hr = CSourceStream::Inactive();
    std::lock_guard lock(gateLock_);
    interrupted_ = false;
    return hr;
}

HRESULT NumberedPin::Notify(IBaseFilter*, Quality quality)
{
    std::lock_guard lock(gateLock_);
    lateness_.push_back(quality.Late);
    // Reports are recorded and nothing else; the pin neither skips samples nor changes its pace.
    return S_OK;
}

void NumberedPin::HoldSamples()
{
    std::lock_guard lock(gateLock_);
    // No wake-up is needed, since closing the gate cannot let a waiting fill pass. A fill already
    // past the gate still completes, and nothing opens the gate for good again.
    held_ = true;
}

void NumberedPin::ReleaseSamples(int count)
{
    {
        std::lock_guard lock(gateLock_);
        released_ += count;
    }
    gateChanged_.notify_all();
}

std::vector<REFERENCE_TIME> NumberedPin::Lateness()
{
    std::lock_guard lock(gateLock_);
    return lateness_;
}

void NumberedPin::Restart()
{
    // Flush first: it frees the thread from a renderer's wait; then stop it, move, and
    // start it again, which sends the new segment.
    DeliverBeginFlush();
    CallWorker(CMD_STOP);
    DeliverEndFlush();
    {
        CriticalSectionLock lock(seekingLock_);
        // Rounds down to the sample that contains the start: 550000 / 100000 gives 5. FillBuffer
        // uses next_ without this lock, so the move relies on the worker having left its loop.
        next_ = static_cast<int>(start_ / kFrame);
    }
    CallWorker(CMD_RUN);
}

HRESULT NumberedPin::ChangeStart()
{
    // Without a thread there is nothing to flush or stop. The new segment goes out when play
    // starts.
    if (ThreadExists())
        Restart();
    else
        next_ = static_cast<int>(start_ / kFrame);
    return S_OK;
}

HRESULT NumberedPin::ChangeRate()
{
    // Refused before Restart, so a running stream is not disturbed.
    if (refuseRates_)
        return E_FAIL;
    // Sample times and the segment both depend on the rate, so a live stream starts again, from
    // start_ and not from the last sample sent. Without a thread, next_ stays where it is.
    if (ThreadExists())
        Restart();
    return S_OK;
}

NumberedSource::NumberedSource(std::wstring name, std::vector<GUID> subtypes, int count, Journal* journal,
                               LONG sampleSize)
        : CSource(GUID_NULL),
          name_(std::move(name)),
          journal_(journal)
{
    auto pin = std::make_unique<NumberedPin>(*this, std::move(subtypes), count, sampleSize);
    // The plain pointer is taken before ownership moves to the filter, and is valid only as long
    // as the filter keeps the pin.
    pin_ = pin.get();
    AddPin(std::move(pin));
}

HRESULT NumberedSource::Stop()
{
    Note(journal_, name_, L"Stop");
    return CSource::Stop();
}

HRESULT NumberedSource::Pause()
{
    Note(journal_, name_, L"Pause");
    return CSource::Pause();
}

HRESULT NumberedSource::Run(REFERENCE_TIME start)
{
    Note(journal_, name_, L"Run");
    return CSource::Run(start);
}

NullRenderer::NullRenderer(std::vector<GUID> subtypes, std::wstring name, Journal* journal)
        : CBaseRenderer(Clsid),
          subtypes_(std::move(subtypes)),
          name_(std::move(name)),
          journal_(journal)
{}

HRESULT NullRenderer::CheckMediaType(const CMediaType* type)
{
    return HasSubtype(subtypes_, type) ? S_OK : S_FALSE;
}

HRESULT NullRenderer::GetMediaType(int position, CMediaType* type)
{
    if (position < 0 || position >= static_cast<int>(subtypes_.size()))
        return VFW_S_NO_MORE_ITEMS;
    *type = VideoType(subtypes_[static_cast<size_t>(position)]);
    return S_OK;
}

HRESULT NullRenderer::DoRenderSample(IMediaSample* sample)
{
    RenderedSample rendered{};
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // A sample too short for a number is recorded as 0, just like a real first sample.
    if (sample->GetActualDataLength() >= static_cast<LONG>(sizeof(int)))
        std::memcpy(&rendered.number, data, sizeof(int));
    sample->GetTime(&rendered.start, &rendered.stop);
    // Both answers are success codes, so only the comparison with S_OK tells yes from no.
    rendered.discontinuity = sample->IsDiscontinuity() == S_OK;
    rendered.preroll = sample->IsPreroll() == S_OK;
    rendered.segmentStart = Input().CurrentStartTime();
    {
        std::lock_guard lock(lock_);
        samples_.push_back(rendered);
    }
    changed_.notify_all();
    return S_OK;
}

HRESULT NullRenderer::BeginFlush()
{
    {
        std::lock_guard lock(lock_);
        // Only the count changes: samples_ is kept, so one recording can span several seeks.
        ++flushes_;
    }
    return CBaseRenderer::BeginFlush();
}

HRESULT NullRenderer::Stop()
{
    Note(journal_, name_, L"Stop");
    return CBaseRenderer::Stop();
}

HRESULT NullRenderer::Pause()
{
    Note(journal_, name_, L"Pause");
    return CBaseRenderer::Pause();
}

HRESULT NullRenderer::Run(REFERENCE_TIME start)
{
    Note(journal_, name_, L"Run");
    return CBaseRenderer::Run(start);
}

std::vector<RenderedSample> NullRenderer::Samples()
{
    std::lock_guard lock(lock_);
    return samples_;
}

int NullRenderer::Flushes()
{
    std::lock_guard lock(lock_);
    return flushes_;
}

bool NullRenderer::WaitFor(const std::function<bool(const std::vector<RenderedSample>&)>& condition,
                           std::chrono::seconds limit)
{
    // The condition runs with lock_ held, so it must not call Samples() or Flushes(), which take
    // the same non-recursive mutex. It is tested at once and again when a sample is rendered; a
    // flush alone wakes nobody. On timeout the result is the condition's last value.
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, limit, [&] { return condition(samples_); });
}

CountingTransform::CountingTransform(Journal* journal) : CTransInPlaceFilter(GUID_NULL), journal_(journal)
{}

HRESULT CountingTransform::CheckInputType(const CMediaType* type)
{
    return type->majortype == MEDIATYPE_Video ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CountingTransform::Transform(IMediaSample*)
{
    // Atomic, because Count() may be called from another thread while samples stream.
    ++count_;
    return S_OK;
}

HRESULT CountingTransform::Stop()
{
    Note(journal_, L"Transform", L"Stop");
    return CTransInPlaceFilter::Stop();
}

HRESULT CountingTransform::Pause()
{
    Note(journal_, L"Transform", L"Pause");
    return CTransInPlaceFilter::Pause();
}

HRESULT CountingTransform::Run(REFERENCE_TIME start)
{
    Note(journal_, L"Transform", L"Run");
    return CTransInPlaceFilter::Run(start);
}

ConverterBase::ConverterBase(const CLSID& clsid) : CTransformFilter(clsid)
{}

HRESULT ConverterBase::CheckInputType(const CMediaType* type)
{
    return HasSubtype({kSubtypeA}, type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT ConverterBase::CheckTransform(const CMediaType* input, const CMediaType* output)
{
    return HasSubtype({kSubtypeA}, input) && HasSubtype({kSubtypeB}, output) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT ConverterBase::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES*)
{
    // Fixed sizes, whatever the peer asks for. 4096 matches the default sample size of
    // NumberedSource.
    ALLOCATOR_PROPERTIES wanted{4, 4096, 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(&wanted, &actual);
}

HRESULT ConverterBase::GetMediaType(int position, CMediaType* type)
{
    if (position != 0)
        return VFW_S_NO_MORE_ITEMS;
    *type = VideoType(kSubtypeB);
    return S_OK;
}

HRESULT ConverterBase::Transform(IMediaSample* input, IMediaSample* output)
{
    BYTE* from = nullptr;
    BYTE* to = nullptr;
    input->GetPointer(&from);
    output->GetPointer(&to);
    // An input larger than the output buffer is cut: 8192 bytes into a 4096-byte buffer copies the
    // first 4096.
    LONG length = std::min(input->GetActualDataLength(), output->GetSize());
    std::memcpy(to, from, static_cast<size_t>(length));
    return output->SetActualDataLength(length);
}

ComPtr<IPin> PinOf(IBaseFilter* filter, const wchar_t* name)
{
    ComPtr<IPin> pin;
    // The result of the call is not passed on; a name that matches no pin shows as an empty
    // pointer.
    filter->FindPin(name, pin.GetAddressOf());
    return pin;
}

FileSourceStub::FileSourceStub() : WithInterfaces(L"File", std::vector<GUID>{kSubtypeA}, 3)
{}

HRESULT FileSourceStub::Load(LPCWSTR fileName, const AM_MEDIA_TYPE* type)
{
    if (!fileName)
        return E_POINTER;
    // Tested before anything is stored, so a refused load leaves the earlier file and type in
    // place.
    if (std::wstring_view(fileName).find(L"refused") != std::wstring_view::npos)
        return E_FAIL;
    file_ = fileName;
    type_ = type ? CMediaType(*type) : CMediaType();
    return S_OK;
}

// The name is a fresh copy that the caller must release with CoTaskMemFree. The extra character
// holds the terminator, so before any Load the caller gets an empty string, not null.
HRESULT FileSourceStub::GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE* type)
{
    if (!fileName)
        return E_POINTER;
    *fileName = static_cast<LPWSTR>(CoTaskMemAlloc((file_.size() + 1) * sizeof(wchar_t)));
    if (!*fileName)
        return E_OUTOFMEMORY;
    std::wmemcpy(*fileName, file_.c_str(), file_.size() + 1);
    return type ? CopyMediaType(type, &type_) : S_OK;
}

// Zero means that no type information is offered, in line with GetTypeInfo returning E_NOTIMPL.
HRESULT AudibleRenderer::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT AudibleRenderer::put_Volume(LONG volume)
{
    volume_ = volume;
    return S_OK;
}

HRESULT AudibleRenderer::get_Volume(LONG* volume)
{
    if (!volume)
        return E_POINTER;
    *volume = volume_;
    return S_OK;
}

HRESULT AudibleRenderer::Step(DWORD frames, IUnknown*)
{
    // Requests add up: steps of 1 and 3 frames leave 4.
    steps_ += frames;
    return S_OK;
}

CMediaType Rgb32Type(LONG width, LONG height)
{
    CMediaType type(MEDIATYPE_Video);
    type.SetSubtype(MEDIASUBTYPE_RGB32);
    type.SetFormatType(FORMAT_VideoInfo);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    info->rcSource = {0, 0, width, height};
    info->AvgTimePerFrame = kFrame;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 32;
    info->bmiHeader.biCompression = BI_RGB;
    // Four bytes per pixel keep rows aligned without padding: 320 by 240 gives 307200. Both sizes
    // must be positive, as a negative product would turn into a huge unsigned value.
    info->bmiHeader.biSizeImage = static_cast<DWORD>(width * height * 4);
    type.SetSampleSize(info->bmiHeader.biSizeImage);
    return type;
}

namespace {

// The type and pictures are constant after construction, and next_ is used only in the streaming
// callbacks, so this pin needs no lock of its own.
class Rgb32PicturePin : public CSourceStream {
public:
    Rgb32PicturePin(CSource& source, LONG width, LONG height, std::vector<std::vector<BYTE>> pictures,
                    const CLSID& shunnedPeer)
            : CSourceStream(source, L"Out"),
              type_(Rgb32Type(width, height)),
              pictures_(std::move(pictures)),
              shunnedPeer_(shunnedPeer)
    {}

    HRESULT CheckConnect(IPin* pin) override
    {
        PIN_INFO info{};
        if (shunnedPeer_ != GUID_NULL && SUCCEEDED(pin->QueryPinInfo(&info)) && info.pFilter) {
            CLSID peer = GUID_NULL;
            info.pFilter->GetClassID(&peer);
            // QueryPinInfo hands out a counted reference to the filter, which must be released on
            // both paths, so this comes before the comparison.
            info.pFilter->Release();
            if (peer == shunnedPeer_)
                return VFW_E_NO_ACCEPTABLE_TYPES;
        }
        return CSourceStream::CheckConnect(pin);
    }

    HRESULT GetMediaType(int position, CMediaType* type) override
    {
        if (position != 0)
            return VFW_S_NO_MORE_ITEMS;
        *type = type_;
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES*) override
    {
        // Each of the two buffers holds one whole picture, using the size that Rgb32Type computed.
        ALLOCATOR_PROPERTIES wanted{2, static_cast<LONG>(type_.lSampleSize), 1, 0};
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(&wanted, &actual);
    }
    HRESULT FillBuffer(IMediaSample* sample) override
    {
        if (next_ >= pictures_.size())
            return S_FALSE;
        const std::vector<BYTE>& picture = pictures_[next_++];
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // A picture larger than the buffer is cut, and a smaller one gives a shorter sample.
        const size_t length = std::min<size_t>(picture.size(), static_cast<size_t>(sample->GetSize()));
        std::memcpy(data, picture.data(), length);
        sample->SetActualDataLength(static_cast<LONG>(length));
        sample->SetSyncPoint(TRUE);
        return S_OK;
    }
    HRESULT OnThreadStartPlay() override
    {
        // Each start of play shows the pictures from the first again, unlike NumberedPin, which
        // carries on.
        next_ = 0;
        return S_OK;
    }

private:
    const CMediaType type_;
    const std::vector<std::vector<BYTE>> pictures_;
    const CLSID shunnedPeer_;
    size_t next_ = 0;
};

} // namespace

Rgb32PictureSource::Rgb32PictureSource(LONG width, LONG height, std::vector<std::vector<BYTE>> pictures,
                                       const CLSID& shunnedPeer)
        : CSource(GUID_NULL)
{
    AddPin(std::make_unique<Rgb32PicturePin>(*this, width, height, std::move(pictures), shunnedPeer));
}

} // namespace graph_test
