#pragma once
// The per-object record of the decoder and aspect choices ("object.item.mediadata"
// in the "Media Data" container), keyed by the media id: the device identity
// without "uuid:", ":" and the object id in decimal. One record per media id; a
// later write replaces the elements its flags name and keeps the others.
#include "LumaroMediaScan/SideCarValues.h"
#include "platform/com/HResult.h"

#include <cstdint>
#include <string>
#include <string_view>

class MediaStore;

std::wstring MakeMediaId(std::wstring_view deviceIdentity, std::int64_t objectId);
// "auto", "software", "hardware" for 0 to 2, empty for any other value.
std::wstring_view DecodeTypeName(int decodeType);
// Two decimals with a point, whatever the locale ("1.78").
std::wstring FormatAspectRatio(float aspectRatio);

// Updates the record of the media id, or adds a new one (its "upnp:lmrmediatype" is
// "audio" or "video" for those media kinds, else left out). Each element written
// carries "timestamp" = the local time now. Nothing when no flag is set; the
// "Media Data" container missing gives STORE_E_NO_SUCH_CONTAINER.
HRESULT WriteMediaDataRecord(MediaStore& store, std::wstring_view mediaId, unsigned suffixType,
                             const SideCarValues& values);
