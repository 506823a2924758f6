#pragma once
// The two dispatchers over argument type codes: the request writer, the response reader
// and the server-side action bodies turn every argument into text and back through them.
#include "upnp/UpnpArgType.h"
#include "upnp/UpnpArgValue.h"

#include <string>
#include <string_view>

// A tag-value list that does not parse (UPnP error 712, "bad metadata").
inline constexpr HRESULT UPNP_E_BAD_METADATA = MakeHResult(0x889102C8);

namespace UpnpValue {
// Fills the member from the argument's text. A blank text (only tabs, line feeds and
// spaces) leaves a 32- or 64-bit member as it was; a text the code refuses leaves the
// member too. E_FAIL for search criteria that do not parse, E_INVALIDARG for a 64-bit
// text that is not a number, for codes without a text form (12, 19, 20, unknown) and for
// a member of the wrong type; UPNP_E_BAD_METADATA for a tag-value list (9) that does not
// parse; a CreateObject result (15) gives the parse's failure, with the member holding
// what was read.
HRESULT ParseTyped(std::wstring_view text, UpnpArgType type, UpnpArgRef member);
// The argument's text. E_INVALIDARG for codes without a text form (12, 15, 19, 20,
// unknown), for a member of the wrong type and for criteria that are not well-formed
// postfix.
HRESULT FormatTyped(UpnpArgType type, UpnpArgRef member, std::wstring& text);
}
