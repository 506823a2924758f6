#pragma once
// One SOAP control request: the action that answers it writes its response through this
// responder, and the response leaves piece by piece while it is written. Every flush sends
// what the XML writer has produced so far as one piece of the body (one chunk for
// HTTP/1.1), so a large Result leaves the server while the action still writes it.
//
// The IStream face is where a Browse or Search writes its Result as UTF-8: only Write does
// anything. Its first call has the action begin its Result (begin-response, the head,
// begin-argument "Result"); each call then writes the text, escaped, and flushes. A
// sequence cut at the end of one Write is completed by the next; one still incomplete at
// EndArgument, and any invalid one, becomes U+FFFD. Every byte counts as written. The
// face's reference count keeps nothing alive: the action queue destroys the request.
//
// The connection is held through its reference-counted handle and read and cleared under
// the request's lock. Once it is cleared (the client went away), every send does nothing
// and succeeds, so the action still runs and its writes go nowhere. A send on a
// connection that reports itself closed gives E_ABORT.
#include "medialib/store/query/ServerAddress.h"
#include "platform/com/ComPtr.h"
#include "platform/com/StreamDefaults.h"
#include "platform/microstack/WebConnection.h"
#include "platform/text/Utf8ChunkDecoder.h"
#include "platform/xml/XmlSax.h"
#include "platform/xml/XmlWriter.h"
#include "upnp/soap/UpnpActionTable.h"
#include "upnp/soap/UpnpResponder.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class SoapRequest final : public UpnpResponder, public StreamDefaults {
public:
    // address: the connection's local address and the web server's port, for the actions
    // that name resources (Browse and Search); none for the others. E_OUTOFMEMORY when the
    // response stream or the XML writer cannot be made.
    static HRESULT Create(UpnpActionId id, std::string body, BOOL ownClient, std::shared_ptr<WebConnection> connection,
                          std::optional<ServerAddressRecord> address, std::unique_ptr<SoapRequest>* request);

    ~SoapRequest() override;
    SoapRequest(const SoapRequest&) = delete;
    SoapRequest& operator=(const SoapRequest&) = delete;

    UpnpActionId ActionId() const { return id_; }
    UpnpServiceIndex ServiceKind() const;
    const std::string& Body() const { return body_; }

    HRESULT BeginResponse() override;
    HRESULT EndResponse() override;
    HRESULT WriteArgument(std::wstring_view name, std::wstring_view text) override;
    HRESULT BeginArgument(std::wstring_view name) override;
    HRESULT EndArgument(std::wstring_view name) override;
    void ReleaseAction() override;
    IStream* ResultStream() override { return this; }

    // The text, escaped by the writer, then a flush.
    HRESULT WriteText(std::wstring_view text);
    // The 200 head of a SOAP answer.
    HRESULT SendHead();
    // Sends what the writer has produced as one piece of the body; end ends the response.
    HRESULT Flush(bool end);
    // The fault answer. Once the head has gone out a second head cannot follow, so the
    // connection is closed instead and the client sees an incomplete answer.
    void Fail(int code, std::string_view text);
    // The connection is set and open.
    bool IsConnected() const;
    // The client went away: later sends go nowhere.
    void Detach();

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override;

private:
    SoapRequest(UpnpActionId id, std::string body, BOOL ownClient, std::shared_ptr<WebConnection> connection,
                std::optional<ServerAddressRecord> address);

    std::shared_ptr<WebConnection> Connection() const;
    // What the writer has put into the response stream, which is emptied.
    HRESULT TakeOutput(std::string& bytes);

    // The base keeps a pointer to it (when the action names resources).
    ServerAddressRecord address_;
    UpnpActionId id_;
    std::string body_;
    mutable std::mutex lock_;
    std::shared_ptr<WebConnection> connection_;
    bool headSent_ = false;
    std::atomic<ULONG> refCount_{0};
    ComPtr<IStream> response_;
    ComPtr<IMXWriter> writer_;
    ComPtr<ISAXContentHandler> handler_;
    Utf8ChunkDecoder resultText_;
};
