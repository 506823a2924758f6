#pragma once
// The XML playlist formats read through the safe DOM: B4S, WPL and LST, and the
// loading and attribute helpers that the ASX reader shares. Each reader rewinds the
// stream first; 0 when it cannot be rewound or the document does not load, else 1.
#include <string>
#include <string_view>

#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/xml/XmlDom.h"

class PlaylistEntrySink;

// Loads the stream from its current position; false when it is not well-formed XML.
bool LoadPlaylistDocument(IStream* stream, ComPtr<IXMLDOMDocument2>& document);

// The value of the node's first attribute whose name equals `name` ignoring case;
// `value` stays empty when there is none.
void XmlGetAttribute(IXMLDOMNode* element, std::wstring_view name, std::wstring& value);

// The node's text, empty when it has none.
std::wstring XmlNodeText(IXMLDOMNode* node);

namespace PlaylistFormats {

int ReadB4s(IStream* stream, std::wstring_view folder, PlaylistEntrySink& sink);
int ReadWpl(IStream* stream, std::wstring_view folder, PlaylistEntrySink& sink);
int ReadLst(IStream* stream, std::wstring_view folder, PlaylistEntrySink& sink);

} // namespace PlaylistFormats
