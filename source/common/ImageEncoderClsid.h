#pragma once
// Finding an image encoder by its MIME type.
#include <string_view>

#include "platform/com/Guid.h"

// The index of the first encoder whose MIME type equals mimeType exactly (case
// matters), with its class id copied to clsid; -1 when none matches, and clsid is
// then left as it was. The JPEG encoder is index 0.
int GetImageEncoderClsid(std::wstring_view mimeType, CLSID* clsid);
