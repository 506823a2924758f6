/*
 * Runs samples from one input pin through a transform to one output pin. The pins forward type
 * checks, connection steps and streaming calls to the filter, which holds the logic that derived
 * classes override. A sample passes from the input pin's Receive to the filter's Receive, which
 * gets an output buffer, copies the sample's properties, calls Transform and delivers. filterLock_
 * guards state changes and flushes, receiveLock_ the samples and the end of stream; where both are
 * held, filterLock_ is taken first. CTransInPlaceFilter instead alters the incoming sample itself
 * and copies it only when it is read-only.
 */
#include "platform/dshow/core/TransformFilter.h"

#include "platform/dshow/core/Codes.h"

#include <algorithm>
#include <cstring>

CTransformInputPin::CTransformInputPin(CTransformFilter& filter, CriticalSection& lock, std::wstring name)
        : CBaseInputPin(filter, lock, std::move(name)),
          transform_(filter)
{}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* type)
{
    HRESULT hr = transform_.CheckInputType(type);
    if (hr != S_OK)
        return hr;
    CTransformOutputPin& output = transform_.Output();
    // With the output already connected, a new input type must also convert to the type agreed
    // there, or the two connections could not work together.
    if (output.IsConnected())
        return transform_.CheckTransform(type, &output.CurrentMediaType());
    return S_OK;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* type)
{
    // The base goes first, so the filter hears only of a type the pin has accepted.
    HRESULT hr = CBaseInputPin::SetMediaType(type);
    return FAILED(hr) ? hr : transform_.SetMediaType(PINDIR_INPUT, type);
}

HRESULT CTransformInputPin::CheckConnect(IPin* pin)
{
    HRESULT hr = transform_.CheckConnect(PINDIR_INPUT, pin);
    return FAILED(hr) ? hr : CBaseInputPin::CheckConnect(pin);
}

HRESULT CTransformInputPin::CompleteConnect(IPin* receivePin)
{
    HRESULT hr = transform_.CompleteConnect(PINDIR_INPUT, receivePin);
    return FAILED(hr) ? hr : CBaseInputPin::CompleteConnect(receivePin);
}

HRESULT CTransformInputPin::BreakConnect()
{
    transform_.BreakConnect(PINDIR_INPUT);
    return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::Receive(IMediaSample* sample)
{
    // Held through transform and delivery, which keeps samples in order and lets Stop wait for the
    // one in progress.
    CriticalSectionLock lock(transform_.ReceiveLock());
    HRESULT hr = CBaseInputPin::Receive(sample);
    // S_FALSE counts as a refusal too: it goes back upstream and the sample is not transformed.
    if (hr != S_OK)
        return hr;
    return transform_.Receive(sample);
}

HRESULT CTransformInputPin::EndOfStream()
{
    // The same lock as Receive, so the end of the stream cannot overtake a sample still being
    // transformed.
    CriticalSectionLock lock(transform_.ReceiveLock());
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    return transform_.EndOfStream();
}

HRESULT CTransformInputPin::BeginFlush()
{
    // This is the filter's lock and not the receive lock: a Receive blocked downstream holds that
    // one, and the flush is what has to release it.
    CriticalSectionLock lock(lock_);
    if (!IsConnected() || !transform_.Output().IsConnected())
        return VFW_E_NOT_CONNECTED;
    // The input starts refusing samples before the flush travels on, so no new ones follow it
    // downstream.
    HRESULT hr = CBaseInputPin::BeginFlush();
    if (FAILED(hr))
        return hr;
    return transform_.BeginFlush();
}

HRESULT CTransformInputPin::EndFlush()
{
    CriticalSectionLock lock(lock_);
    if (!IsConnected() || !transform_.Output().IsConnected())
        return VFW_E_NOT_CONNECTED;
    // The reverse order of BeginFlush: downstream leaves the flush first, and only then does the
    // input take samples again.
    HRESULT hr = transform_.EndFlush();
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::EndFlush();
}

HRESULT CTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    CBasePin::NewSegment(start, stop, rate);
    return transform_.NewSegment(start, stop, rate);
}

CTransformOutputPin::CTransformOutputPin(CTransformFilter& filter, CriticalSection& lock, std::wstring name)
        : CBaseOutputPin(filter, lock, std::move(name)),
          transform_(filter),
          position_(*static_cast<IPin*>(this), filter.Input())
{}

HRESULT CTransformOutputPin::QueryInterface(REFIID riid, void** object)
{
    // Seeking is answered by position_, which forwards it through the input pin to the upstream
    // filter.
    if (object && (riid == IMediaSeeking::Iid || riid == IMediaPosition::Iid))
        return position_.QueryInterface(riid, object);
    return CBaseOutputPin::QueryInterface(riid, object);
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* type)
{
    CTransformInputPin& input = transform_.Input();
    // What the output can offer depends on the input type, so the input has to be connected first.
    if (!input.IsConnected())
        return E_UNEXPECTED;
    return transform_.CheckTransform(&input.CurrentMediaType(), type);
}

HRESULT CTransformOutputPin::GetMediaType(int position, CMediaType* type)
{
    if (!transform_.Input().IsConnected())
        return E_UNEXPECTED;
    return transform_.GetMediaType(position, type);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* type)
{
    HRESULT hr = CBaseOutputPin::SetMediaType(type);
    return FAILED(hr) ? hr : transform_.SetMediaType(PINDIR_OUTPUT, type);
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pin)
{
    if (!transform_.Input().IsConnected())
        return E_UNEXPECTED;
    HRESULT hr = transform_.CheckConnect(PINDIR_OUTPUT, pin);
    return FAILED(hr) ? hr : CBaseOutputPin::CheckConnect(pin);
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* receivePin)
{
    // Unlike on the input side, the base goes first, so the filter's CompleteConnect runs only
    // after the base's part has succeeded.
    HRESULT hr = CBaseOutputPin::CompleteConnect(receivePin);
    return FAILED(hr) ? hr : transform_.CompleteConnect(PINDIR_OUTPUT, receivePin);
}

HRESULT CTransformOutputPin::BreakConnect()
{
    transform_.BreakConnect(PINDIR_OUTPUT);
    return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    return transform_.DecideBufferSize(allocator, request);
}

HRESULT CTransformOutputPin::Notify(IBaseFilter*, Quality quality)
{
    // S_OK means the filter dealt with the message itself. Any other result, such as
    // AlterQuality's default S_FALSE, passes it to the upstream pin, and VFW_E_NOT_FOUND reports
    // that nobody there takes it.
    if (transform_.AlterQuality(quality) == S_OK)
        return S_OK;
    IPin* upstream = transform_.Input().GetConnected();
    if (!upstream)
        return VFW_E_NOT_FOUND;
    ComPtr<IQualityControl> control;
    if (FAILED(upstream->QueryInterface(IQualityControl::Iid, reinterpret_cast<void**>(control.GetAddressOf()))))
        return VFW_E_NOT_FOUND;
    return control->Notify(&transform_, quality);
}

CTransformFilter::CTransformFilter(const CLSID& classId, std::wstring inputName, std::wstring outputName)
        : CBaseFilter(classId, filterLock_)
{
    // The input pin must exist first: the output pin's constructor passes filter.Input() to its
    // position_.
    input_ = std::make_unique<CTransformInputPin>(*this, filterLock_, std::move(inputName));
    output_ = std::make_unique<CTransformOutputPin>(*this, filterLock_, std::move(outputName));
}

CTransformFilter::~CTransformFilter() = default;

CBasePin* CTransformFilter::GetPin(int index)
{
    if (index == 0)
        return input_.get();
    if (index == 1)
        return output_.get();
    return nullptr;
}

HRESULT CTransformFilter::Stop()
{
    // The filter lock is held while waiting for receiveLock_ below. Code that runs inside Receive
    // must therefore not take the filter lock, or it and Stop would wait for each other.
    CriticalSectionLock lock(filterLock_);
    if (state_ == State_Stopped)
        return S_OK;
    // Done before waiting for the receive lock, so that the input is already inactive when the
    // last Receive finishes.
    if (input_->IsConnected())
        input_->Inactive();
    // A Receive in progress finishes before the output's buffers go.
    CriticalSectionLock receiving(receiveLock_);
    if (output_->IsConnected())
        output_->Inactive();
    HRESULT hr = StopStreaming();
    // The filter counts as stopped even when StopStreaming fails; the failure is only returned.
    state_ = State_Stopped;
    return hr;
}

HRESULT CTransformFilter::Pause()
{
    CriticalSectionLock lock(filterLock_);
    // StartStreaming belongs to leaving the stopped state; a pause from running does not repeat
    // it.
    if (state_ == State_Stopped) {
        HRESULT hr = CBaseFilter::Pause();
        if (FAILED(hr))
            return hr;
        hr = StartStreaming();
        if (FAILED(hr)) {
            // The base's Stop is named explicitly, because this class's own would call
            // StopStreaming for streaming that did not start.
            CBaseFilter::Stop();
            return hr;
        }
        return S_OK;
    }
    return CBaseFilter::Pause();
}

// A derived class overrides this unless it replaces Receive, as CTransInPlaceFilter does;
// otherwise each sample would fail here.
HRESULT CTransformFilter::Transform(IMediaSample*, IMediaSample*)
{
    return E_UNEXPECTED;
}

HRESULT CTransformFilter::SetMediaType(PIN_DIRECTION, const CMediaType*)
{
    return S_OK;
}

HRESULT CTransformFilter::CheckConnect(PIN_DIRECTION, IPin*)
{
    return S_OK;
}

HRESULT CTransformFilter::CompleteConnect(PIN_DIRECTION, IPin*)
{
    return S_OK;
}

HRESULT CTransformFilter::BreakConnect(PIN_DIRECTION)
{
    return S_OK;
}

HRESULT CTransformFilter::AlterQuality(Quality)
{
    return S_FALSE;
}

// Gets an output buffer and gives it the input's times and flags, but no data. On success the
// caller owns a reference to the output.
HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* input, IMediaSample** output)
{
    *output = nullptr;
    HRESULT hr = output_->GetDeliveryBuffer(output, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    ComPtr<IMediaSample2> in2;
    ComPtr<IMediaSample2> out2;
    AM_SAMPLE2_PROPERTIES properties{};
    // All three calls must succeed; otherwise the properties are copied one by one below.
    if (SUCCEEDED(input->QueryInterface(IMediaSample2::Iid, reinterpret_cast<void**>(in2.GetAddressOf())))
        && SUCCEEDED((*output)->QueryInterface(IMediaSample2::Iid, reinterpret_cast<void**>(out2.GetAddressOf())))
        && SUCCEEDED(in2->GetProperties(sizeof(properties), reinterpret_cast<BYTE*>(&properties)))) {
        AM_SAMPLE2_PROPERTIES mine{};
        // Starts from the output's own properties so that its buffer pointer and size survive the
        // SetProperties call.
        out2->GetProperties(sizeof(mine), reinterpret_cast<BYTE*>(&mine));
        mine.dwTypeSpecificFlags = properties.dwTypeSpecificFlags;
        // A type change on the input does not describe the output, so its flag is dropped and the
        // type left null.
        mine.dwSampleFlags = properties.dwSampleFlags & ~AM_SAMPLE_TYPECHANGED;
        mine.tStart = properties.tStart;
        mine.tStop = properties.tStop;
        mine.dwStreamId = properties.dwStreamId;
        mine.pMediaType = nullptr;
        // The length stays 0 until Transform or CopySample sets it.
        mine.lActual = 0;
        return out2->SetProperties(sizeof(mine), reinterpret_cast<const BYTE*>(&mine));
    }
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    // VFW_S_NO_STOP_TIME is a success code with only the start valid, so the exact codes are
    // compared. The yes-or-no queries below answer no with S_FALSE, hence their tests against
    // S_OK.
    HRESULT timed = input->GetTime(&start, &stop);
    if (timed == S_OK)
        (*output)->SetTime(&start, &stop);
    else if (timed == VFW_S_NO_STOP_TIME)
        (*output)->SetTime(&start, nullptr);
    (*output)->SetSyncPoint(input->IsSyncPoint() == S_OK);
    (*output)->SetPreroll(input->IsPreroll() == S_OK);
    (*output)->SetDiscontinuity(input->IsDiscontinuity() == S_OK);
    return S_OK;
}

HRESULT CTransformFilter::Receive(IMediaSample* sample)
{
    ComPtr<IMediaSample> output;
    HRESULT hr = InitializeOutputSample(sample, output.GetAddressOf());
    if (FAILED(hr))
        return hr;
    hr = Transform(sample, output.Get());
    // S_FALSE drops this sample: output is released undelivered, and upstream gets S_OK and
    // carries on.
    if (hr == S_FALSE)
        return S_OK;
    if (FAILED(hr))
        return hr;
    // The result goes back upstream, so a refusal downstream reaches the source.
    return output_->Deliver(output.Get());
}

HRESULT CTransformFilter::EndOfStream()
{
    return output_->IsConnected() ? output_->DeliverEndOfStream() : S_OK;
}

HRESULT CTransformFilter::BeginFlush()
{
    return output_->DeliverBeginFlush();
}

HRESULT CTransformFilter::EndFlush()
{
    return output_->DeliverEndFlush();
}

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    return output_->IsConnected() ? output_->DeliverNewSegment(start, stop, rate) : S_OK;
}

CTransInPlaceFilter::CTransInPlaceFilter(const CLSID& classId, std::wstring inputName, std::wstring outputName)
        : CTransformFilter(classId, std::move(inputName), std::move(outputName))
{}

HRESULT CTransInPlaceFilter::CheckTransform(const CMediaType* input, const CMediaType* output)
{
    return *input == *output ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTransInPlaceFilter::GetMediaType(int position, CMediaType* type)
{
    // A single type is offered, the input's own, since the data keeps its format. The output pin
    // has already checked that the input is connected.
    if (position != 0)
        return VFW_S_NO_MORE_ITEMS;
    *type = input_->CurrentMediaType();
    return S_OK;
}

HRESULT CTransInPlaceFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    // The output's buffers are only for copies of read-only samples: as many and as large
    // as the upstream allocator's.
    ALLOCATOR_PROPERTIES upstream{1, 1, 1, 0};
    ComPtr<IMemAllocator> inputAllocator;
    // Without an upstream allocator the minimum of one buffer of one byte stands.
    if (SUCCEEDED(input_->GetAllocator(inputAllocator.GetAddressOf())))
        inputAllocator->GetProperties(&upstream);
    ALLOCATOR_PROPERTIES wanted = *request;
    // Each value is the largest of the request, the upstream value and 1: a request of zeros with
    // 4 upstream buffers of 4,096 bytes asks for 4 of 4,096.
    wanted.cBuffers = std::max({wanted.cBuffers, upstream.cBuffers, 1});
    wanted.cbBuffer = std::max({wanted.cbBuffer, upstream.cbBuffer, 1});
    wanted.cbAlign = std::max({wanted.cbAlign, upstream.cbAlign, 1});
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(&wanted, &actual);
}

HRESULT CTransInPlaceFilter::CopySample(IMediaSample* source, IMediaSample** copy)
{
    HRESULT hr = InitializeOutputSample(source, copy);
    if (FAILED(hr))
        return hr;
    LONG length = source->GetActualDataLength();
    // The copy must hold all the data. If it cannot, its reference is released here and the caller
    // gets null.
    if (length > (*copy)->GetSize()) {
        (*copy)->Release();
        *copy = nullptr;
        return VFW_E_BUFFER_OVERFLOW;
    }
    BYTE* from = nullptr;
    BYTE* to = nullptr;
    source->GetPointer(&from);
    (*copy)->GetPointer(&to);
    if (length > 0)
        std::memcpy(to, from, static_cast<size_t>(length));
    // Set explicitly, as InitializeOutputSample carries over no length.
    return (*copy)->SetActualDataLength(length);
}

HRESULT CTransInPlaceFilter::Receive(IMediaSample* sample)
{
    // Keeps a copy alive until delivery is done; working only borrows its pointer.
    ComPtr<IMediaSample> own;
    IMediaSample* working = sample;
    // Read-only buffers may be in use elsewhere, so the transform works on a copy. Otherwise the
    // upstream sample itself is changed and delivered, with no output buffer taken.
    if (input_->IsReadOnly()) {
        HRESULT hr = CopySample(sample, own.GetAddressOf());
        if (FAILED(hr))
            return hr;
        working = own.Get();
    }
    HRESULT hr = Transform(working);
    // As in the base's Receive, the sample is dropped without stopping upstream.
    if (hr == S_FALSE)
        return S_OK;
    if (FAILED(hr))
        return hr;
    return output_->Deliver(working);
}
