/*
 * Writes an action's answer through a responder, or reads a peer's answer out of a pipe. Answer
 * and FinishResult keep the responder's calls in order, and WriteArguments formats the members
 * that the action's row lists. In the other direction OnResponseData fills responsePipe_, and
 * ParseResponse runs a SoapResponseHandler over it and ends in Deliver or Fail. Holder counts keep
 * the action alive while a parse runs, and lock_ guards currentHandler_, through which
 * CancelResponse reaches the handler in use.
 */
#include "upnp/soap/UpnpAction.h"

#include "common/SharedSaxErrorHandler.h"
#include "common/TraceLog.h"
#include "platform/com/Variant.h"
#include "upnp/UpnpError.h"
#include "upnp/UpnpValueTyped.h"
#include "upnp/soap/SoapResponseHandler.h"

#include <string>

UpnpAction::UpnpAction(UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service, bool streamed)
        : responder_(responder),
          id_(id),
          service_(service),
          streamed_(streamed),
          responsePipe_(this)
{
    if (responder_)
        responder_->SetAction(this);
}

UpnpAction::~UpnpAction()
{
    if (responder_)
        responder_->ReleaseAction();
    responsePipe_.Close();
}

HRESULT UpnpAction::StartResultArgument()
{
    // Set before the responder is called, so that a start which fails halfway still counts and
    // FinishResult does not begin the Result again.
    resultStarted_ = true;
    if (!responder_)
        return E_UNEXPECTED;
    HRESULT hr = responder_->BeginResponse();
    if (SUCCEEDED(hr))
        hr = responder_->BeginArgument(L"Result");
    return hr;
}

HRESULT UpnpAction::Answer(HRESULT hr)
{
    if (FAILED(hr) || !responder_)
        return hr;
    hr = responder_->BeginResponse();
    if (SUCCEEDED(hr) && !Row().out.empty())
        hr = WriteArguments(false);
    if (SUCCEEDED(hr))
        hr = responder_->EndResponse();
    return hr;
}

HRESULT UpnpAction::FinishResult(HRESULT hr)
{
    if (!responder_)
        return E_UNEXPECTED;
    // A failure before the Result started matches neither branch: it skips every step below and is
    // returned with nothing written here.
    if (SUCCEEDED(hr) && !resultStarted_)
        hr = BeginResult();
    else if (FAILED(hr) && resultStarted_)
        hr = S_OK;
    if (SUCCEEDED(hr))
        hr = responder_->EndArgument(L"Result");
    if (SUCCEEDED(hr))
        hr = WriteArguments(true);
    if (SUCCEEDED(hr))
        hr = responder_->EndResponse();
    return hr;
}

HRESULT UpnpAction::WriteArguments(bool skipFirst)
{
    if (!responder_)
        return E_UNEXPECTED;
    std::span<const UpnpArgument> arguments = Row().out;
    // For a row of four out-arguments this leaves the last three.
    if (skipFirst && !arguments.empty())
        arguments = arguments.subspan(1);
    std::wstring text;
    for (const UpnpArgument& argument : arguments) {
        HRESULT hr = UpnpValue::FormatTyped(argument.type, argument.member(*this), text);
        if (SUCCEEDED(hr))
            hr = responder_->WriteArgument(argument.name, text);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

ULONG UpnpAction::AddHolder()
{
    // Relaxed order is enough for adding, as no other data is published through the count.
    return holders_.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG UpnpAction::ReleaseHolder()
{
    // fetch_sub gives the old count, so the last holder sees 1 - 1 = 0. The acquire-release order
    // makes the other holders' writes visible before the delete.
    ULONG remaining = holders_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0)
        delete this;
    return remaining;
}

HRESULT UpnpAction::OnResponseData(const void* bytes, std::size_t count, bool end)
{
    if (!streamed_) {
        // Balances the ReleaseHolder at the end of ParseResponse, which runs here too. S_OK is
        // returned whatever the parse finds, since the outcome goes through Deliver or Fail.
        AddHolder();
        responsePipe_.Append(bytes, count, end);
        ParseResponse();
        return S_OK;
    }
    if (!parseStarted_) {
        // Taken before Submit, because the job may run through to its ReleaseHolder before Submit
        // returns. A refused job never runs, so the count is given back here.
        AddHolder();
        if (FAILED(SoapWorkerPool::Instance().Submit(this, nullptr))) {
            ReleaseHolder();
            return E_FAIL;
        }
        parseStarted_ = true;
    }
    return responsePipe_.Append(bytes, count, end);
}

void UpnpAction::CancelResponse()
{
    if (streamed_ && parseStarted_)
        responsePipe_.Close();
    // ParseResponse clears currentHandler_ under this lock before it drops the handler, so the
    // handler cannot vanish during CloseResult.
    CriticalSectionLock hold(lock_);
    if (currentHandler_)
        currentHandler_->CloseResult();
}

void UpnpAction::ParseResponse()
{
    ComPtr<SoapResponseHandler> handler = MakeComObject<SoapResponseHandler>(*this);
    HRESULT hr = handler ? S_OK : E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) {
        CriticalSectionLock hold(lock_);
        currentHandler_ = handler.Get();
    }
    ComPtr<ISAXXMLReader> reader;
    if (SUCCEEDED(hr))
        hr = CreateSaxXmlReader(&reader);
    if (SUCCEEDED(hr))
        hr = reader->putContentHandler(handler.Get());
    if (SUCCEEDED(hr))
        hr = reader->putErrorHandler(SharedSaxErrorHandler::Get());
    // The reader gets the stream rather than the bytes, so a streamed response is parsed while
    // OnResponseData is still appending.
    if (SUCCEEDED(hr))
        hr = reader->parse(Variant(static_cast<IUnknown*>(static_cast<IStream*>(&responsePipe_))));
    // Body that still arrives has no reader: drop it rather than gather it.
    responsePipe_.Close();
    if (handler) {
        // The end mark must come before the wait, or the Result job could go on waiting for text.
        // The wait comes before Deliver, so the Result job is over when the out-arguments are
        // handed on.
        handler->FinishResult();
        handler->WaitForResultJob();
    }
    // Success implies a handler, since a null one set hr to E_OUTOFMEMORY. A well-formed answer
    // that lacks an argument goes to the other branch and is logged as E_FAIL.
    if (SUCCEEDED(hr) && handler->AllArgumentsSeen()) {
        Deliver();
    } else {
        // A requester that gave up stopped the parse itself.
        if (hr != E_ABORT)
            GetTraceLog().Error1(FAILED(hr) ? hr : E_FAIL, L"UPnP: answer not read",
                                 std::wstring(Row().wideName).c_str());
        Fail(UpnpUnreadableResponse);
    }
    {
        CriticalSectionLock hold(lock_);
        currentHandler_ = nullptr;
    }
    // The handler refers to this action and the reader was given its pipe, so both go before the
    // release that may delete the action. Nothing may touch a member after that.
    handler = nullptr;
    reader = nullptr;
    ReleaseHolder();
}

HRESULT UpnpErrorForService(UpnpServiceIndex service, int upnpCode)
{
    const UpnpErrorRow* row = UpnpError::FindByCode(service, upnpCode);
    return row ? row->hr : E_FAIL;
}
