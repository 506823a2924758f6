/*
 * Turns the SAX events of one response into out-arguments, using a second thread for a streamed
 * Result. Ordinary text gathers in text_ and is converted at its end tag; Result text is batched
 * as UTF-8 into resultPipe_, which Run reads on a pool worker. The pool gets a raw pointer to this
 * handler, so the owner must call FinishResult, which marks the end of the text, and then
 * WaitForResultJob before letting the handler go.
 */
#include "upnp/soap/SoapResponseHandler.h"

#include "medialib/didl/DidlLiteParse.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Wait.h"
#include "platform/text/Utf.h"
#include "upnp/UpnpValueTyped.h"
#include "upnp/soap/UpnpAction.h"

#include <new>

namespace {
// The Result text goes to its pipe in pieces of about this many bytes: the reader splits
// the escaped text at every entity, and one append per piece would cost a lock each.
constexpr std::size_t ResultBatch = 1024;
}

// seen_ takes its size from arguments_, which is declared before it and therefore initialised
// first; both use the same index.
SoapResponseHandler::SoapResponseHandler(UpnpAction& action)
        : action_(action),
          arguments_(action.Row().out),
          seen_(arguments_.size(), false),
          resultPipe_(&action)
{}

HRESULT SoapResponseHandler::FlushResult()
{
    HRESULT hr = resultPipe_.Append(pendingResult_.data(), pendingResult_.size(), false);
    // Cleared even when the append failed, so the same bytes are not offered twice.
    pendingResult_.clear();
    return hr;
}

void SoapResponseHandler::FinishResult()
{
    // The outcome is ignored because the end mark is needed either way. After a complete Result
    // the batch is already empty.
    FlushResult();
    resultPipe_.MarkEnd();
}

void SoapResponseHandler::CloseResult()
{
    resultPipe_.Close();
}

void SoapResponseHandler::WaitForResultJob()
{
    // The handle is null when no job was started or its submission failed, so this does not wait
    // for a signal that nobody will give.
    if (resultDone_)
        WaitForSingleObject(resultDone_.Get(), INFINITE);
}

bool SoapResponseHandler::AllArgumentsSeen() const
{
    for (bool seen : seen_) {
        if (!seen)
            return false;
    }
    return true;
}

void SoapResponseHandler::Run()
{
    // A malformed Result only ends the delivery of objects; the response goes on.
    ParseDidlLiteUtf8Stream(&resultPipe_, receiver_);
    // Text that still arrives has no reader: drop it rather than gather it.
    resultPipe_.Close();
}

int SoapResponseHandler::FindArgument(std::wstring_view name) const
{
    for (std::size_t i = 0; i < arguments_.size(); ++i) {
        if (arguments_[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

HRESULT SoapResponseHandler::StartResultJob(int index)
{
    UpnpArgRef member = arguments_[index].member(action_);
    UpnpStreamedResult* const* result = std::get_if<UpnpStreamedResult*>(&member);
    // receiver_ is null when the member holds no streamed result; the job is submitted either way.
    // It must be set before Submit, because Run may start at once on another thread.
    receiver_ = result && *result ? (*result)->receiver : nullptr;
    resultDone_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!resultDone_)
        return E_FAIL;
    if (FAILED(SoapWorkerPool::Instance().Submit(this, resultDone_.Get()))) {
        // Drops the event again, since WaitForResultJob takes a non-null handle to mean that a job
        // will signal it.
        resultDone_.Reset();
        return E_FAIL;
    }
    streaming_ = true;
    return S_OK;
}

HRESULT SoapResponseHandler::startElement(const wchar_t*, int, const wchar_t* localName, int localLength,
                                          const wchar_t*, int, ISAXAttributes*)
{
    std::wstring_view name(localName, localLength);
    switch (state_) {
    case OutsideEnvelope:
        if (name == L"Envelope")
            state_ = InEnvelope;
        return S_OK;
    case InEnvelope:
        if (name == L"Body")
            state_ = InBody;
        return S_OK;
    case InBody:
        state_ = InResponse;
        return S_OK;
    case InResponse: {
        state_ = InArgument;
        depth_ = 0;
        text_.clear();
        int index = FindArgument(name);
        // The seen_ test keeps a repeated Result from starting a second job on the same pipe; its
        // text goes to text_ and its end tag fails the parse.
        if (index >= 0 && arguments_[index].type == uatStreamedResult && !seen_[index])
            return StartResultJob(index);
        return S_OK;
    }
    case InArgument:
        ++depth_;
        return S_OK;
    }
    return S_OK;
}

HRESULT SoapResponseHandler::endElement(const wchar_t*, int, const wchar_t* localName, int localLength, const wchar_t*,
                                        int)
{
    switch (state_) {
    case OutsideEnvelope:
        return S_OK;
    case InEnvelope:
        state_ = OutsideEnvelope;
        return S_OK;
    case InBody:
        state_ = InEnvelope;
        return S_OK;
    case InResponse:
        state_ = InBody;
        return S_OK;
    case InArgument:
        break;
    }
    if (depth_ > 0) {
        --depth_;
        return S_OK;
    }
    state_ = InResponse;
    // Arguments after the Result gather in text_ again.
    streaming_ = false;
    int index = FindArgument(std::wstring_view(localName, localLength));
    // Text gathered for an unknown element is simply left; the next argument's start clears it.
    if (index < 0)
        return S_OK;
    HRESULT hr = S_OK;
    const UpnpArgument& argument = arguments_[index];
    if (seen_[index])
        hr = E_INVALIDARG;
    else if (argument.type == uatStreamedResult && SUCCEEDED(hr = FlushResult()))
        resultPipe_.MarkEnd();
    else
        hr = UpnpValue::ParseTyped(text_, argument.type, argument.member(action_));
    seen_[index] = true;
    return hr;
}

HRESULT SoapResponseHandler::characters(const wchar_t* text, int length)
{
    if (state_ != InArgument || depth_ != 0)
        return S_OK;
    std::wstring_view piece(text, length);
    // An exception must not pass through the reader that makes this call, so running out of memory
    // becomes an HRESULT.
    try {
        if (!streaming_) {
            text_.append(piece);
            return S_OK;
        }
        pendingResult_ += WideToUtf8(piece);
        // With 1000 bytes pending, a piece of 30 makes 1030 and all of them go out in one append.
        // A shorter remainder waits for the next piece, the end tag or FinishResult.
        return pendingResult_.size() < ResultBatch ? S_OK : FlushResult();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
