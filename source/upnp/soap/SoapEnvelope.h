#pragma once
// Writing SOAP envelopes for the actions of the action table, through the XML writer
// driven as a SAX content handler: UTF-8 with the declaration (standalone), no byte-order
// mark, no indentation. A request reads: the declaration, s:Envelope with s:encodingStyle
// and xmlns:s, s:Body, u:<action> with xmlns:u (the service type), one element per
// argument (no prefix, no attributes, text escaped by the writer), the closing tags; a
// response names u:<action>Response. Every routine returns the first failure.
#include "platform/com/Stream.h"
#include "platform/xml/XmlSax.h"
#include "upnp/soap/UpnpActionTable.h"

#include <span>
#include <string_view>

class UpnpAction;

namespace Soap {
// The XML writer over the stream with the envelope settings, as a content handler.
HRESULT CreateEnvelopeWriter(IStream* output, ISAXContentHandler** handler);
// The complete request of the action (its row's in-arguments) into the stream.
HRESULT WriteRequest(UpnpAction& action, IStream* output);
// An envelope (request form) holding the given arguments of the action.
HRESULT WriteMessage(UpnpAction& action, std::span<const UpnpArgument> arguments, IStream* output);
HRESULT BeginEnvelope(ISAXContentHandler* handler, UpnpActionId id, UpnpServiceIndex service, bool response);
HRESULT EndEnvelope(ISAXContentHandler* handler, UpnpActionId id, UpnpServiceIndex service, bool response);
// One argument element holding the member's text.
HRESULT WriteArgumentElement(ISAXContentHandler* handler, UpnpServiceIndex service, std::wstring_view name,
                             UpnpArgType type, UpnpArgRef member);
// One argument element holding text that is already formatted.
HRESULT WriteTextElement(ISAXContentHandler* handler, UpnpServiceIndex service, std::wstring_view name,
                         std::wstring_view text);
// Starts an element named as given in the service type's namespace, without attributes.
HRESULT StartElementInService(ISAXContentHandler* handler, std::wstring_view name, UpnpServiceIndex service);
}
