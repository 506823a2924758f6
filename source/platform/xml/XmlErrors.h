#pragma once
// Result codes of the XML layer. A handler's own failure code passes through unchanged.
#include "platform/com/HResult.h"

// The input is not well-formed XML (or breaks a rule the layer enforces, such as an
// entity that would expand beyond the size cap).
constexpr HRESULT XML_E_MALFORMED = MakeHResult(0xC00CE501);
// A recoverable error reported to ISAXErrorHandler::error (an undeclared prefix).
constexpr HRESULT XML_E_RECOVERABLE = MakeHResult(0xC00CE502);
// The input is larger than the size cap.
constexpr HRESULT XML_E_TOO_LARGE = MakeHResult(0xC00CE503);
// A file that cannot be opened, or a URL that is not a local path.
constexpr HRESULT XML_E_RESOURCE = MakeHResult(0xC00CE504);
// An XPath expression that does not parse or does not give nodes.
constexpr HRESULT XML_E_XPATH = MakeHResult(0xC00CE505);

// Input above this many bytes is refused unless a smaller cap is set.
inline constexpr unsigned long XmlDefaultSizeCap = 64ul * 1024 * 1024;
