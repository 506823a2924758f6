#pragma once
// Writing media objects as DIDL-Lite: as SAX events into any content handler (the XML
// writer, the store's import handler, the Browse and Search output), or as a whole
// document text. The object model includes nothing else of the media library, so the
// caller tells the writer which attributes the Browse or Search filter admits.
#include "medialib/didl/MediaObject.h"
#include "platform/com/ComPtr.h"
#include "platform/com/HResult.h"
#include "platform/xml/XmlSax.h"
#include "platform/xml/XmlWriter.h"

#include <string>

namespace DidlWriter {

// Which container attributes the current Browse or Search filter admits; both when
// no filter is set.
struct ContainerAttributes {
    bool childCount = true;
    bool searchable = true;
};

// One property element; a "desc" element's value is written as the markup it holds.
HRESULT WriteElement(const MediaElement& element, ISAXContentHandler* handler);
// One object element with its properties. Properties whose name begins with
// "upnp:lmr" are left out unless includePrivate is set. "upnp:class" follows the
// first property written, or stands alone when none is. A container carries the
// childCount and searchable attributes that `admitted` lets through.
HRESULT WriteObject(const MediaObject& object, bool includePrivate, ISAXContentHandler* handler,
                    ContainerAttributes admitted = {});
// The object as a whole DIDL-Lite document without an XML declaration, its root
// declaring the upnp, dc and didl-lite prefixes in that order.
HRESULT WriteDocument(const MediaObject& object, bool includePrivate, std::wstring* text);
// An XML writer into the output as our own DIDL-Lite readers take it: UTF-8 without
// declaration, byte order mark or indentation; the handler is the writer's content face.
HRESULT CreateUtf8Writer(IUnknown* output, ComPtr<IMXWriter>& writer, ComPtr<ISAXContentHandler>& handler);

}
