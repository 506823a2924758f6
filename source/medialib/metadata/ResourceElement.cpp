/*
 * Builds a "res" element from a resource record, turning the details that are known into DIDL-Lite
 * attributes. A number of 0 or an empty text counts as unknown and gets no attribute. The element
 * is put together locally and handed over at the end, so the caller receives a whole one or null.
 */
#include <new>
#include <string>

#include "common/UpnpValue.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/didl/WellKnownIds.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/MediaInfoProperties.h"

namespace {

void AddDidlAttribute(MediaElement& element, std::wstring_view name, std::wstring_view value)
{
    auto attribute = std::make_unique<MediaAttribute>();
    attribute->SetName(name);
    attribute->SetNamespace(kDidlLiteNamespace);
    attribute->SetValue(value);
    element.attributes.push_back(std::move(attribute));
}

// Zero is left out after any conversion by the caller: a bit rate of 320000 arrives as 40000,
// while one below 8 arrives as 0 and gives no attribute.
void AddNumber(MediaElement& element, std::wstring_view name, std::uint64_t value)
{
    if (value != 0)
        AddDidlAttribute(element, name, std::to_wstring(value));
}

} // namespace

HRESULT MediaInfo::BuildResAttributes(const ResourceInfo& resource, bool generated,
                                      std::unique_ptr<MediaElement>* element)
{
    // Emptied first, so a record without a path gives S_OK with a null element; a caller must test
    // the element as well as the result.
    element->reset();
    if (resource.path.empty())
        return S_OK;
    try {
        std::unique_ptr<MediaElement> res = MakeInfoElement(L"res", resource.path);
        res->flags = generated ? kElementFlagged : 0;
        // The attribute is in bytes per second.
        AddNumber(*res, L"bitrate", resource.bitrate / 8);
        AddNumber(*res, L"sampleFrequency", resource.sampleFrequency);
        AddNumber(*res, L"bitsPerSample", resource.bitsPerSample);
        AddNumber(*res, L"nrAudioChannels", resource.audioChannels);
        AddNumber(*res, L"colorDepth", resource.colorDepth);
        AddNumber(*res, L"size", resource.size);
        if (resource.duration != 0)
            AddDidlAttribute(*res, L"duration", UpnpValue::FormatDuration(resource.duration));
        // Both sides are needed: 1920 and 1080 give "1920x1080", while a width alone gives no
        // attribute.
        if (resource.width != 0 && resource.height != 0)
            AddDidlAttribute(*res, L"resolution",
                             std::to_wstring(resource.width) + L"x" + std::to_wstring(resource.height));
        if (!resource.protocolInfo.empty())
            AddDidlAttribute(*res, L"protocolInfo", resource.protocolInfo);
        if (!resource.writeTime.empty())
            AddDidlAttribute(*res, L"writetime", resource.writeTime);
        *element = std::move(res);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
