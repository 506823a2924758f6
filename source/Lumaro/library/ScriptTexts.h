#pragma once
// Text helpers the application object offers page scripts.
#include "platform/com/HResult.h"

#include <string>
#include <string_view>

// An XPath expression that evaluates to `text`: the text in apostrophes, else in double
// quotes, else a concat() of its apostrophe-free runs and quoted apostrophes.
std::wstring QuoteXPathString(std::wstring_view text);

// A CD table of contents as scripts get it: the bytes of a little-endian UTF-16 text as
// two hexadecimal digits each, separated by '-'. The text holds the track count, each
// track's start and the lead-out, in hexadecimal, separated by '+'. E_INVALIDARG when
// the dump is not an even number (at least two) of well-formed bytes.
HRESULT GetTrackCountFromToc(std::wstring_view toc, LONG& trackCount);
// The lead-out (the number after the last '+') in seconds at 75 frames a second.
HRESULT GetTotalTimeFromToc(std::wstring_view toc, LONG& seconds);
