#pragma once
// The media server's device identity under the product key of the machine hive
// ("UPnPUDN", "UPnPSerialNum"): a stored text is kept; a missing or empty one is made
// by MakeRandomUdn and written there, so that every later reader (the next start of
// the server, the main program's in-process server) takes the same. The install phase
// and the media server both take their identity this way.
#include "platform/com/HResult.h"

#include <cstddef>
#include <string>

// S_OK with the stored text (of at most maxCharacters characters) in *text. Without
// one: S_FALSE with the new text, once it is stored; when it cannot be stored (a
// read-only hive), the registry's failure as an HRESULT with the new text still in
// *text, for this run only; E_FAIL with *text empty when the kernel gives no random bytes.
HRESULT EnsureDeviceIdentity(const wchar_t* name, std::size_t maxCharacters, std::wstring* text);
