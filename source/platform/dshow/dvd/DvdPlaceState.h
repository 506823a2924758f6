#pragma once
// A saved place on a disc (IDvdState): the title, chapter and time in it, the streams
// chosen and the angle, with the disc it belongs to. IPersistStream writes it after a
// version word, all little-endian; Load refuses another version or a short stream
// (STG_E_READFAULT) and leaves the place as it was.
#include "platform/com/ComObject.h"
#include "platform/dshow/core/DeviceInterfaces.h"
#include "platform/dshow/core/DvdInterfaces.h"

#include <cstdint>

namespace dvd {

struct DvdPlace {
    std::uint64_t discId = 0;
    std::uint32_t title = 0;
    std::uint32_t chapter = 0;
    // 90 kHz ticks from the start of the title.
    std::int64_t time = 0;
    // Stream numbers; -1 for the disc's own choice.
    std::int32_t audio = -1;
    std::int32_t subpicture = -1;
    // 0 hidden, 1 shown, -1 the disc's own choice.
    std::int32_t subpictureShown = -1;
    std::uint32_t angle = 1;
    // ULONG(-1) when no level is needed.
    std::uint32_t parentalLevel = 0xFFFFFFFF;
};

class DvdPlaceState : public ComObject<IDvdState, IPersistStream> {
public:
    static constexpr CLSID Clsid = MakeGuid("74EE3035-0B01-4C35-9B48-55EFBDFEEB91");

    DvdPlaceState() = default;
    explicit DvdPlaceState(const DvdPlace& place) : place_(place) {}

    const DvdPlace& Place() const { return place_; }

    HRESULT GetDiscID(ULONGLONG* discId) override;
    HRESULT GetParentalLevel(ULONG* level) override;

    HRESULT GetClassID(CLSID* classId) override;
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT Load(IStream* stream) override;
    HRESULT Save(IStream* stream, BOOL clearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

private:
    DvdPlace place_;
};

} // namespace dvd
