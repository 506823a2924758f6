/*
 * Supplies the SOAP tests with a responder that writes into memory and with builders for response
 * bodies. In the server role an action writes DIDL bytes to the Result stream, which decodes them
 * to wide text and passes them to the responder, whose SAX handler writes XML into the memory
 * stream that Output reads back. In the client role the builders nest: items form a DIDL document,
 * which is escaped, wrapped in an envelope and fed to an action piece by piece.
 */
#include "upnp/soap/SoapTestHelpers.h"

#include "common/TextEncoders.h"
#include "platform/text/Utf.h"
#include "upnp/soap/SoapEnvelope.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

// The count is set to 0 first and to the full size only on success, so a failure reports nothing
// written. A cut character stays in the decoder: writing C3 alone yields no text yet reports 1
// byte, and A9 in the next write completes the letter.
HRESULT ResultTextStream::Write(const void* buffer, ULONG size, ULONG* written)
{
    if (written)
        *written = 0;
    // Null once ReleaseAction has run, so a late write fails instead of reaching an action that is
    // gone.
    UpnpAction* action = responder_.Action();
    if (!action)
        return E_UNEXPECTED;
    HRESULT hr = S_OK;
    // Begins the Result on the first write, even if that write decodes to no text; later writes
    // find it started.
    if (!action->ResultStarted() && FAILED(hr = action->BeginResult()))
        return hr;
    std::wstring text;
    decoder_.Decode(std::string_view(static_cast<const char*>(buffer), size), text);
    if (!text.empty() && FAILED(hr = responder_.WriteResultText(text)))
        return hr;
    if (written)
        *written = size;
    return S_OK;
}

// The Result stream keeps a reference to this responder, so it must not be used after the
// responder is destroyed. The memory behind the output is freed with the stream, because TRUE is
// passed for that.
TestResponder::TestResponder(const ServerAddressRecord* addressRecord, BOOL ownClient)
        : UpnpResponder(addressRecord, ownClient),
          resultStream_(MakeComObject<ResultTextStream>(*this))
{
    EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &output_));
    EXPECT_EQ(S_OK, Soap::CreateEnvelopeWriter(output_.Get(), &handler_));
}

HRESULT TestResponder::WriteResultText(std::wstring_view text)
{
    return handler_->characters(text.data(), static_cast<int>(text.size()));
}

// The action must already be set, as its id and service name the response element; the same holds
// for the other writing methods. EndResponse has to see the same action, or the closing tags would
// not match.
HRESULT TestResponder::BeginResponse()
{
    return Soap::BeginEnvelope(handler_.Get(), Action()->Id(), Action()->Service(), true);
}

HRESULT TestResponder::EndResponse()
{
    return Soap::EndEnvelope(handler_.Get(), Action()->Id(), Action()->Service(), true);
}

HRESULT TestResponder::WriteArgument(std::wstring_view name, std::wstring_view text)
{
    return Soap::WriteTextElement(handler_.Get(), Action()->Service(), name, text);
}

HRESULT TestResponder::BeginArgument(std::wstring_view name)
{
    return Soap::StartElementInService(handler_.Get(), name, Action()->Service());
}

HRESULT TestResponder::EndArgument(std::wstring_view name)
{
    // The lengths are passed explicitly because SAX takes counted strings. The local and the
    // qualified name are the same, so the argument element has no prefix.
    std::wstring_view uri = UpnpServiceTable::Type(Action()->Service());
    int length = static_cast<int>(name.size());
    return handler_->endElement(uri.data(), static_cast<int>(uri.size()), name.data(), length, name.data(), length);
}

// Counts the call and forgets the action without deleting it; its lifetime belongs to its holders.
void TestResponder::ReleaseAction()
{
    ++releases;
    SetAction(nullptr);
}

std::string TestResponder::Output()
{
    return test_support::ReadWholeStream(output_.Get());
}

std::string ResponseEnvelope(const std::string& action, const std::string& arguments)
{
    return "<?xml version=\"1.0\"?>"
           "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
           "<u:"
        + action + "Response xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\">" + arguments + "</u:" + action
        + "Response></s:Body></s:Envelope>";
}

std::string EscapeText(const std::string& text)
{
    std::wstring escaped;
    XmlEscape(Utf8ToWide(text), escaped);
    return WideToUtf8(escaped);
}

// Titles go in unescaped, which lets tests plant entity references or broken tags in them. Ids
// count up from 1 in the order of the titles.
std::string DidlItems(const std::vector<std::string>& titles, const std::string& prolog)
{
    std::string didl = prolog
        + "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
          "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
          "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">";
    int id = 1;
    for (const std::string& title : titles) {
        didl += "<item id=\"" + std::to_string(id++) + "\" parentID=\"0\" restricted=\"1\"><dc:title>" + title
            + "</dc:title><upnp:class>object.item.audioItem.musicTrack</upnp:class></item>";
    }
    return didl + "</DIDL-Lite>";
}

bool FeedInPieces(UpnpAction& action, const std::string& body, std::size_t pieceSize, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> sizes(1, 1400);
    std::size_t offset = 0;
    // The loop body runs at least once, so an empty body still makes one call of size 0 with the
    // end flag. A body of 2,500 bytes in pieces of 1,000 goes as 1,000, 1,000 and 500, the last
    // one flagged.
    do {
        std::size_t size = std::min(pieceSize ? pieceSize : sizes(random), body.size() - offset);
        bool end = offset + size == body.size();
        if (FAILED(action.OnResponseData(body.data() + offset, size, end)))
            return false;
        offset += size;
    } while (offset < body.size());
    return true;
}
