#pragma once
// The CurrentTagValue and NewTagValue arguments of UpdateObject: a comma list whose
// entries are XML fragments of one element each ("<dc:title>A</dc:title>") or empty.
#include "idl/UpnpAvTypes.h"
#include "medialib/didl/MediaElement.h"
#include "platform/com/HResult.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace UpnpTagValues {

// Appends a slot per entry. E_FAIL for an entry that is not one element with quoted
// attributes and valid XML names; the slots read before it stay.
HRESULT Parse(std::wstring_view text, UpnpTagValueList& list);
// Each element as "<name attr=\"value\">text</name>", or "<name attr=\"value\"/>" when
// it has no text; texts and values XML-escaped; joined as a comma list.
std::wstring Format(const UpnpTagValueList& list);

}
