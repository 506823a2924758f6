/*
 * Copies selected ASF header attributes into media record fields, on top of the typed getters of
 * an opened AsfHeader. The getters leave their out-value alone when an attribute is absent, and
 * each function relies on that in its own way: text and class keep what the record had, while
 * duration and bitrate fall back to 0.
 */
#include "medialib/metadata/tags/AsfAttributeReads.h"

#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/TagWhiteSpace.h"

namespace {

constexpr GUID kAudioClass = MakeGuid("D1607DBC-E323-4BE2-86A1-48A42A28441E");
constexpr GUID kVideoClass = MakeGuid("DB9830BD-3AB3-4FAB-8A37-1A995F7FF74B");
constexpr GUID kMusicVideoSecondaryClass = MakeGuid("E3E689E2-BA8C-4330-96DF-A0EEEFFA6876");
constexpr GUID kOtherAudioClass = MakeGuid("01CD0F29-DA4E-4157-897B-6275D50C4F11");

} // namespace

bool ReadAsfText(const AsfHeader& header, std::wstring_view name, std::wstring& target)
{
    // Returning before the trim keeps the existing text of an absent attribute exactly as it was.
    if (!header.GetString(name, &target))
        return false;
    TrimWhiteSpace(target);
    return true;
}

void ReadAsfMediaClass(const AsfHeader& header, std::wstring& upnpClass)
{
    // Zeroed first, so an absent identifier matches none of the classes below.
    GUID primary{};
    GUID secondary{};
    header.GetGuid(L"WM/MediaClassPrimaryID", &primary);
    header.GetGuid(L"WM/MediaClassSecondaryID", &secondary);
    // The music video test must stand before the general video test, which matches the same
    // primary class and would hide it.
    if (primary == kAudioClass)
        upnpClass = L"object.item.audioItem.musicTrack";
    else if (primary == kVideoClass && secondary == kMusicVideoSecondaryClass)
        upnpClass = L"object.item.videoItem.musicVideoClip";
    else if (primary == kVideoClass)
        upnpClass = L"object.item.videoItem";
    else if (primary == kOtherAudioClass)
        upnpClass = L"object.item.audioItem";
}

void ReadAsfDurationAndBitrate(const AsfHeader& header, ResourceInfo& resource)
{
    // The resource is written in either case, so values it held before do not survive an absent
    // attribute.
    std::uint64_t duration = 0;
    DWORD bitrate = 0;
    header.GetQword(L"Duration", &duration);
    header.GetDword(L"Bitrate", &bitrate);
    resource.duration = static_cast<std::int64_t>(duration);
    resource.bitrate = bitrate;
}
