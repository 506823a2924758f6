/*
 * Streams the response of one control request to its client. XML events go into the writer, whose
 * output collects in a memory stream; Flush empties that stream and passes the bytes to the
 * connection. BeginResponse must come first, since it sends the head and opens the envelope, and
 * EndResponse closes both envelope and response. Result text takes a longer path: Write decodes
 * the UTF-8 and feeds it through WriteText.
 */
#include "upnp/soap/SoapRequest.h"

#include "platform/com/Variant.h"
#include "upnp/UpnpServiceTable.h"
#include "upnp/soap/SoapEnvelope.h"
#include "upnp/soap/SoapFault.h"
#include "upnp/soap/UpnpAction.h"

#include <new>

namespace {

constexpr std::string_view SoapHeadText = "\r\nEXT:\r\nCONTENT-TYPE: text/xml; charset=\"utf-8\"\r\nSERVER: "
                                          "WINDOWS, UPnP/1.0, Intel MicroStack/1.0.1783";

// Only a closed connection counts as a failure; every other send result lets the action go on
// writing.
HRESULT SendResultCode(SendResult result)
{
    return result == SendResult::Closed ? E_ABORT : S_OK;
}

} // namespace

HRESULT SoapRequest::Create(UpnpActionId id, std::string body, BOOL ownClient,
                            std::shared_ptr<WebConnection> connection, std::optional<ServerAddressRecord> address,
                            std::unique_ptr<SoapRequest>* request)
{
    if (!request)
        return E_POINTER;
    std::unique_ptr<SoapRequest> made(
        new (std::nothrow) SoapRequest(id, std::move(body), ownClient, std::move(connection), std::move(address)));
    if (!made)
        return E_OUTOFMEMORY;
    // The stream must exist before the writer that is bound to it. TRUE makes the stream free its
    // memory with its last reference.
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &made->response_);
    if (SUCCEEDED(hr))
        hr = Soap::CreateEnvelopeWriter(made->response_.Get(), &made->handler_);
    // The same writer object is held through two interfaces: the handler takes the XML events, and
    // this one is needed for flush.
    if (SUCCEEDED(hr))
        hr = made->handler_->QueryInterface(IMXWriter::Iid, reinterpret_cast<void**>(made->writer_.GetAddressOf()));
    if (FAILED(hr))
        return E_OUTOFMEMORY;
    *request = std::move(made);
    return S_OK;
}

SoapRequest::SoapRequest(UpnpActionId id, std::string body, BOOL ownClient, std::shared_ptr<WebConnection> connection,
                         std::optional<ServerAddressRecord> address)
        : UpnpResponder(address ? &address_ : nullptr, ownClient),
          address_(address.value_or(ServerAddressRecord{})),
          id_(id),
          body_(std::move(body)),
          connection_(std::move(connection))
{}

SoapRequest::~SoapRequest() = default;

UpnpServiceIndex SoapRequest::ServiceKind() const
{
    return static_cast<UpnpServiceIndex>(UpnpActionTable::Row(id_).service);
}

// Returns a copy taken under the lock. The caller can then send without holding the lock, and a
// Detach in the meantime cannot destroy the connection under it.
std::shared_ptr<WebConnection> SoapRequest::Connection() const
{
    std::lock_guard hold(lock_);
    return connection_;
}

bool SoapRequest::IsConnected() const
{
    const std::shared_ptr<WebConnection> connection = Connection();
    return connection && !connection->IsClosed();
}

void SoapRequest::Detach()
{
    // Declared before the lock guard, so it is destroyed after the guard. If this was the last
    // reference, the connection is therefore destroyed outside the lock.
    std::shared_ptr<WebConnection> released;
    std::lock_guard hold(lock_);
    released = std::move(connection_);
}

HRESULT SoapRequest::SendHead()
{
    const std::shared_ptr<WebConnection> connection = Connection();
    // Set before the send, so that after a failed send Fail closes the connection instead of
    // sending a second head.
    headSent_ = true;
    if (!connection)
        return S_OK;
    return SendResultCode(connection->SendStreamHead(200, "OK", SoapHeadText));
}

HRESULT SoapRequest::TakeOutput(std::string& bytes)
{
    STATSTG statistics{};
    HRESULT hr = response_->Stat(&statistics, STATFLAG_NONAME);
    if (FAILED(hr))
        return hr;
    bytes.resize(static_cast<std::size_t>(statistics.cbSize.QuadPart));
    LARGE_INTEGER start{};
    hr = response_->Seek(start, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    if (SUCCEEDED(hr) && !bytes.empty())
        hr = response_->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    // Cuts the buffer to the bytes really read, which is none when the seek or the read fails
    // early.
    bytes.resize(read);
    if (SUCCEEDED(hr))
        hr = response_->SetSize(ULARGE_INTEGER{0});
    // SetSize does not move the seek pointer. After taking 500 bytes the writer would otherwise go
    // on at offset 500, and the next piece would begin with 500 stray bytes.
    if (SUCCEEDED(hr))
        hr = response_->Seek(start, STREAM_SEEK_SET, nullptr);
    return hr;
}

HRESULT SoapRequest::Flush(bool end)
{
    // The writer buffers its output, so it has to be flushed before the stream holds everything
    // written so far.
    HRESULT hr = writer_->flush();
    std::string bytes;
    if (SUCCEEDED(hr))
        hr = TakeOutput(bytes);
    if (FAILED(hr))
        return hr;
    // In HTTP/1.1 chunked coding an empty chunk marks the end of the body, so an empty piece is
    // passed on only when it ends the response.
    if (bytes.empty() && !end)
        return S_OK;
    const std::shared_ptr<WebConnection> connection = Connection();
    // The stream has been emptied by now, so output written after a Detach is dropped and does not
    // pile up in memory.
    if (!connection)
        return S_OK;
    return SendResultCode(connection->SendBody(bytes, end));
}

void SoapRequest::Fail(int code, std::string_view text)
{
    const std::shared_ptr<WebConnection> connection = Connection();
    if (!connection)
        return;
    if (headSent_)
        connection->Close();
    else
        connection->SendRaw(SoapFaultAnswer(code, text), true);
}

HRESULT SoapRequest::BeginResponse()
{
    HRESULT hr = SendHead();
    if (SUCCEEDED(hr))
        hr = Soap::BeginEnvelope(handler_.Get(), id_, ServiceKind(), true);
    if (SUCCEEDED(hr))
        hr = Flush(false);
    return hr;
}

HRESULT SoapRequest::EndResponse()
{
    HRESULT hr = Soap::EndEnvelope(handler_.Get(), id_, ServiceKind(), true);
    if (SUCCEEDED(hr))
        hr = Flush(true);
    return hr;
}

HRESULT SoapRequest::WriteArgument(std::wstring_view name, std::wstring_view text)
{
    return Soap::WriteTextElement(handler_.Get(), ServiceKind(), name, text);
}

HRESULT SoapRequest::BeginArgument(std::wstring_view name)
{
    return Soap::StartElementInService(handler_.Get(), name, ServiceKind());
}

HRESULT SoapRequest::EndArgument(std::wstring_view name)
{
    HRESULT hr = S_OK;
    // Bytes of a sequence cut off by the last Write are still in the decoder. They have to come
    // out before the end tag to stay inside the element.
    if (resultText_.HasPending()) {
        std::wstring rest;
        resultText_.Finish(rest);
        hr = WriteText(rest);
    }
    const std::wstring_view uri = UpnpServiceTable::Type(ServiceKind());
    const int length = static_cast<int>(name.size());
    if (SUCCEEDED(hr))
        hr = handler_->endElement(uri.data(), static_cast<int>(uri.size()), name.data(), length, name.data(), length);
    return hr;
}

void SoapRequest::ReleaseAction()
{
    SetAction(nullptr);
}

HRESULT SoapRequest::WriteText(std::wstring_view text)
{
    HRESULT hr = handler_->characters(text.data(), static_cast<int>(text.size()));
    if (SUCCEEDED(hr))
        hr = Flush(false);
    return hr;
}

HRESULT SoapRequest::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
        *object = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG SoapRequest::AddRef()
{
    return refCount_.fetch_add(1) + 1;
}

ULONG SoapRequest::Release()
{
    return refCount_.fetch_sub(1) - 1;
}

HRESULT SoapRequest::Write(const void* buffer, ULONG size, ULONG* written)
{
    if (written)
        *written = 0;
    if (!buffer && size != 0)
        return E_POINTER;
    UpnpAction* action = Action();
    // The Result has to be begun before any text is written, or the characters would precede the
    // head and the opening tags. An empty first Write begins it as well.
    if (action && !action->ResultStarted()) {
        HRESULT hr = action->BeginResult();
        if (FAILED(hr))
            return hr;
    }
    std::wstring text;
    // A euro sign sent as E2 82 in one call and AC in the next decodes to nothing the first time,
    // which still succeeds with 2 bytes written, and to the whole character the second time.
    resultText_.Decode(std::string_view(static_cast<const char*>(buffer), size), text);
    HRESULT hr = text.empty() ? S_OK : WriteText(text);
    if (written)
        *written = size;
    return hr;
}
