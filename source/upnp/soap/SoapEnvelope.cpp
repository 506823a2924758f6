/*
 * Produces envelopes by sending SAX events to an XML writer that is bound to a stream.
 * WriteMessage runs the whole sequence for a request: create the writer, open the envelope, write
 * each argument, close the envelope. The opening, element and closing routines also work on a
 * handler the caller supplies, so a response can be written in steps. They keep no state between
 * calls, which leaves the caller to pair each start with its end and to pass the same id, service
 * and response flag to both envelope halves.
 */
#include "upnp/soap/SoapEnvelope.h"

#include "platform/com/Variant.h"
#include "platform/xml/XmlWriter.h"
#include "upnp/UpnpValueTyped.h"
#include "upnp/soap/SoapAttributeList.h"
#include "upnp/soap/UpnpAction.h"

#include <string>

namespace {

constexpr std::wstring_view EnvelopeNamespace = L"http://schemas.xmlsoap.org/soap/envelope/";
constexpr std::wstring_view EncodingNamespace = L"http://schemas.xmlsoap.org/soap/encoding/";
constexpr std::wstring_view ResponseSuffix = L"Response";

// The SAX calls take each text as a pointer and an int count, so the views need no terminating
// null.
int Length(std::wstring_view text)
{
    return static_cast<int>(text.size());
}

HRESULT Start(ISAXContentHandler* handler, std::wstring_view uri, std::wstring_view localName,
              std::wstring_view qualifiedName, ISAXAttributes* attributes)
{
    return handler->startElement(uri.data(), Length(uri), localName.data(), Length(localName), qualifiedName.data(),
                                 Length(qualifiedName), attributes);
}

HRESULT End(ISAXContentHandler* handler, std::wstring_view uri, std::wstring_view localName,
            std::wstring_view qualifiedName)
{
    return handler->endElement(uri.data(), Length(uri), localName.data(), Length(localName), qualifiedName.data(),
                               Length(qualifiedName));
}

// The action element's local and qualified names.
struct ActionNames {
    std::wstring local;
    std::wstring qualified;
};

// For a row named "Browse" the names are "Browse" and "u:Browse", or "BrowseResponse" and
// "u:BrowseResponse" for a response. Start and end tags both take their names from here, which
// keeps them equal.
ActionNames NamesOf(UpnpActionId id, bool response)
{
    ActionNames names;
    names.local = UpnpActionTable::Row(id).wideName;
    if (response)
        names.local += ResponseSuffix;
    names.qualified = L"u:" + names.local;
    return names;
}

}

namespace Soap {
HRESULT CreateEnvelopeWriter(IStream* output, ISAXContentHandler** handler)
{
    if (!output || !handler)
        return E_POINTER;
    *handler = nullptr;
    ComPtr<IMXWriter> writer;
    HRESULT hr = CreateMxXmlWriter(&writer);
    if (SUCCEEDED(hr))
        hr = writer->put_disableOutputEscaping(VARIANT_FALSE);
    if (SUCCEEDED(hr))
        hr = writer->put_omitXMLDeclaration(VARIANT_FALSE);
    if (SUCCEEDED(hr))
        hr = writer->put_version(L"1.0");
    if (SUCCEEDED(hr))
        hr = writer->put_byteOrderMark(VARIANT_FALSE);
    if (SUCCEEDED(hr))
        hr = writer->put_indent(VARIANT_FALSE);
    if (SUCCEEDED(hr))
        hr = writer->put_standalone(VARIANT_TRUE);
    if (SUCCEEDED(hr))
        hr = writer->put_encoding(L"UTF-8");
    if (SUCCEEDED(hr))
        hr = writer->put_output(Variant(static_cast<IUnknown*>(output)));
    // The handler is a second interface of the same writer object. The reference taken here keeps
    // the writer alive once the local pointer is released.
    if (SUCCEEDED(hr))
        hr = writer->QueryInterface(ISAXContentHandler::Iid, reinterpret_cast<void**>(handler));
    return hr;
}

HRESULT WriteRequest(UpnpAction& action, IStream* output)
{
    return WriteMessage(action, action.Row().in, output);
}

HRESULT WriteMessage(UpnpAction& action, std::span<const UpnpArgument> arguments, IStream* output)
{
    ComPtr<ISAXContentHandler> handler;
    HRESULT hr = CreateEnvelopeWriter(output, &handler);
    if (SUCCEEDED(hr))
        hr = BeginEnvelope(handler.Get(), action.Id(), action.Service(), false);
    // The loop tests the result before each argument, so the first failure, including one from
    // opening the envelope, stops the writing. What has already reached the stream stays there.
    for (const UpnpArgument& argument : arguments) {
        if (FAILED(hr))
            break;
        hr = WriteArgumentElement(handler.Get(), action.Service(), argument.name, argument.type,
                                  argument.member(action));
    }
    if (SUCCEEDED(hr))
        hr = EndEnvelope(handler.Get(), action.Id(), action.Service(), false);
    return hr;
}

// Leaves Envelope, Body and the action element open, ready for argument elements; EndEnvelope
// closes them. One attribute list serves all three start calls and is refilled between them.
HRESULT BeginEnvelope(ISAXContentHandler* handler, UpnpActionId id, UpnpServiceIndex service, bool response)
{
    ComPtr<SoapAttributeList> attributes = MakeComObject<SoapAttributeList>();
    if (!handler)
        return E_POINTER;
    if (!attributes)
        return E_OUTOFMEMORY;
    attributes->Add(L"s:encodingStyle", EncodingNamespace);
    attributes->Add(L"xmlns:s", EnvelopeNamespace);
    HRESULT hr = handler->startDocument();
    if (SUCCEEDED(hr))
        hr = Start(handler, EnvelopeNamespace, L"Envelope", L"s:Envelope", attributes.Get());
    // Emptied so that Body carries no attributes and the action element gets only xmlns:u.
    attributes->Clear();
    if (SUCCEEDED(hr))
        hr = Start(handler, EnvelopeNamespace, L"Body", L"s:Body", attributes.Get());
    // The attribute list stores views, so the type text has to stay valid until the action
    // element's start call has returned.
    std::wstring_view serviceType = UpnpServiceTable::Type(service);
    attributes->Add(L"xmlns:u", serviceType);
    ActionNames names = NamesOf(id, response);
    if (SUCCEEDED(hr))
        hr = Start(handler, serviceType, names.local, names.qualified, attributes.Get());
    return hr;
}

// Closes in the reverse of the opening order: action element, Body, Envelope, document. Argument
// elements must already be closed.
HRESULT EndEnvelope(ISAXContentHandler* handler, UpnpActionId id, UpnpServiceIndex service, bool response)
{
    if (!handler)
        return E_POINTER;
    ActionNames names = NamesOf(id, response);
    HRESULT hr = End(handler, UpnpServiceTable::Type(service), names.local, names.qualified);
    if (SUCCEEDED(hr))
        hr = End(handler, EnvelopeNamespace, L"Body", L"s:Body");
    if (SUCCEEDED(hr))
        hr = End(handler, EnvelopeNamespace, L"Envelope", L"s:Envelope");
    if (SUCCEEDED(hr))
        hr = handler->endDocument();
    return hr;
}

HRESULT WriteArgumentElement(ISAXContentHandler* handler, UpnpServiceIndex service, std::wstring_view name,
                             UpnpArgType type, UpnpArgRef member)
{
    std::wstring text;
    HRESULT hr = UpnpValue::FormatTyped(type, member, text);
    // Formatting comes before the start tag, so a value that cannot be formatted leaves no
    // half-open element behind.
    if (FAILED(hr))
        return hr;
    return WriteTextElement(handler, service, name, text);
}

HRESULT WriteTextElement(ISAXContentHandler* handler, UpnpServiceIndex service, std::wstring_view name,
                         std::wstring_view text)
{
    // Empty text still passes through all three events, so the argument appears as an element
    // without content. The null check on the handler happens in the start call, before the handler
    // is used here.
    HRESULT hr = StartElementInService(handler, name, service);
    if (SUCCEEDED(hr))
        hr = handler->characters(text.data(), Length(text));
    if (SUCCEEDED(hr))
        hr = End(handler, UpnpServiceTable::Type(service), name, name);
    return hr;
}

HRESULT StartElementInService(ISAXContentHandler* handler, std::wstring_view name, UpnpServiceIndex service)
{
    if (!handler)
        return E_POINTER;
    ComPtr<SoapAttributeList> attributes = MakeComObject<SoapAttributeList>();
    if (!attributes)
        return E_OUTOFMEMORY;
    // The name serves as both local and qualified name, which gives a tag without a prefix.
    // Whoever calls this directly must send the matching end event.
    return Start(handler, UpnpServiceTable::Type(service), name, name, attributes.Get());
}
}
