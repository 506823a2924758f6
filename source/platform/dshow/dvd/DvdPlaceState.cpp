/*
 * Saves a disc place to a stream and reads it back as one fixed-size packed record. Save and Load
 * copy field by field between the place in memory and that record, so the stored layout does not
 * depend on how DvdPlace is laid out. The getters check their pointer and answer from the place
 * held.
 */
#include "platform/dshow/dvd/DvdPlaceState.h"

#include "platform/dshow/core/PersistStreams.h"

#include <cstring>

namespace dvd {

namespace {

constexpr std::uint32_t kPlaceVersion = 1;

#pragma pack(push, 1)
// Packed to 48 bytes without padding. A change to the order or size of the fields makes saved
// places unreadable unless kPlaceVersion changes with it.
struct StoredPlace {
    std::uint32_t version;
    std::uint64_t discId;
    std::uint32_t title;
    std::uint32_t chapter;
    std::int64_t time;
    std::int32_t audio;
    std::int32_t subpicture;
    std::int32_t subpictureShown;
    std::uint32_t angle;
    std::uint32_t parentalLevel;
};
#pragma pack(pop)

} // namespace

HRESULT DvdPlaceState::GetDiscID(ULONGLONG* discId)
{
    if (!discId)
        return E_POINTER;
    *discId = place_.discId;
    return S_OK;
}

HRESULT DvdPlaceState::GetParentalLevel(ULONG* level)
{
    if (!level)
        return E_POINTER;
    *level = place_.parentalLevel;
    return S_OK;
}

HRESULT DvdPlaceState::GetClassID(CLSID* classId)
{
    if (!classId)
        return E_POINTER;
    *classId = Clsid;
    return S_OK;
}

HRESULT DvdPlaceState::Load(IStream* stream)
{
    if (!stream)
        return E_POINTER;
    StoredPlace stored{};
    // Read into a local first, so place_ changes only after both the read and the version check
    // succeed.
    const HRESULT hr = ReadExactly(stream, &stored, sizeof stored);
    if (FAILED(hr))
        return hr;
    if (stored.version != kPlaceVersion)
        return E_FAIL;
    // Filled by position: the order must match the members of DvdPlace.
    place_ = {stored.discId,     stored.title,           stored.chapter, stored.time,         stored.audio,
              stored.subpicture, stored.subpictureShown, stored.angle,   stored.parentalLevel};
    return S_OK;
}

HRESULT DvdPlaceState::Save(IStream* stream, BOOL)
{
    if (!stream)
        return E_POINTER;
    const StoredPlace stored{kPlaceVersion, place_.discId,       place_.title,      place_.chapter,
                             place_.time,   place_.audio,        place_.subpicture, place_.subpictureShown,
                             place_.angle,  place_.parentalLevel};
    ULONG written = 0;
    const HRESULT hr = stream->Write(&stored, sizeof stored, &written);
    if (FAILED(hr))
        return hr;
    // A stream may report success after writing only part of the record; that counts as a failure
    // too.
    return written == sizeof stored ? S_OK : STG_E_WRITEFAULT;
}

HRESULT DvdPlaceState::GetSizeMax(ULARGE_INTEGER* size)
{
    if (!size)
        return E_POINTER;
    size->QuadPart = sizeof(StoredPlace);
    return S_OK;
}

} // namespace dvd
