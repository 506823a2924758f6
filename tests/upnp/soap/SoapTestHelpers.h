#pragma once
// Shared by the SOAP tests: the test responder that writes a server-role answer into a
// memory stream, and builders of response bodies.
#include "platform/text/Utf8ChunkDecoder.h"
#include "platform/xml/XmlSax.h"
#include "support/StreamBytes.h"
#include "support/StreamStub.h"
#include "upnp/soap/RecordingSinkHelpers.h"
#include "upnp/soap/UpnpAction.h"
#include "upnp/soap/UpnpResponder.h"

#include <string>
#include <vector>

class TestResponder;

// The responder's Result stream: UTF-8 text whose first write has the action begin its
// Result, written as escaped element text. A character cut between two writes arrives
// whole.
class ResultTextStream final : public test_support::StreamStub {
public:
    explicit ResultTextStream(TestResponder& responder) : responder_(responder) {}

    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override;

private:
    TestResponder& responder_;
    Utf8ChunkDecoder decoder_;
};

// Writes the server-role answer of its action with the envelope routines into a
// growable memory stream.
class TestResponder final : public UpnpResponder {
public:
    TestResponder(const ServerAddressRecord* addressRecord = nullptr, BOOL ownClient = FALSE);

    HRESULT BeginResponse() override;
    HRESULT EndResponse() override;
    HRESULT WriteArgument(std::wstring_view name, std::wstring_view text) override;
    HRESULT BeginArgument(std::wstring_view name) override;
    HRESULT EndArgument(std::wstring_view name) override;
    void ReleaseAction() override;
    IStream* ResultStream() override { return resultStream_.Get(); }
    HRESULT WriteResultText(std::wstring_view text);

    // The bytes written so far.
    std::string Output();
    int releases = 0;

private:
    ComPtr<IStream> output_;
    ComPtr<ISAXContentHandler> handler_;
    ComPtr<ResultTextStream> resultStream_;
};

// A Browse (or another action's) response envelope around the argument elements.
std::string ResponseEnvelope(const std::string& action, const std::string& arguments);
// The text escaped for element content (UTF-8 in and out).
std::string EscapeText(const std::string& text);
// A DIDL-Lite document of items with these titles (UTF-8), after an optional prolog.
std::string DidlItems(const std::vector<std::string>& titles, const std::string& prolog = "");
// Feeds the body to the action in pieces of 1 to 1,400 bytes (all of one size when
// pieceSize is not 0), the last one with the end flag. false when a call fails.
bool FeedInPieces(UpnpAction& action, const std::string& body, std::size_t pieceSize, unsigned seed = 1);
