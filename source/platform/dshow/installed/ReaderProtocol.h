#pragma once
// The protocol a Windows Media reader names for what it opened
// (IWMReaderAdvanced2::GetProtocolName), shared by the readers that open network items.
#include "platform/com/HResult.h"

#include <string_view>

// "http" or "https" for a URL of that scheme (compared without regard to case), null
// for anything else: the readers open no other protocol from the network.
const wchar_t* NetworkProtocolOf(std::wstring_view url);

// GetProtocolName's answer: the protocol with its terminator into name, length the
// characters it takes (terminator included). Without name only the length is given;
// E_INVALIDARG (length set) when *length is too small, E_POINTER without length.
HRESULT CopyProtocolName(const wchar_t* protocol, wchar_t* name, DWORD* length);
