/*
 * Builds up to two timestamped elements from the side-car values, looks for a record with the
 * media id, then updates that record or imports a new item. WriteMediaDataRecord drives these
 * steps in order and returns before any of them when no flag is set. One RecordElements owns the
 * built elements: the update path only lends them to the store as plain pointers, while the add
 * path moves them into the new object.
 */
#include "LumaroMediaScan/MediaDataRecord.h"

#include "LumaroMediaScan/ScanTimes.h"
#include "LumaroMediaScan/StoreObjects.h"
#include "common/MediaFileTypes.h"
#include "medialib/metadata/MediaInfoProperties.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/PredefinedContainers.h"
#include "medialib/store/StoreResult.h"

#include <charconv>
#include <new>
#include <vector>

namespace {

constexpr std::wstring_view kMediaDataClass = L"object.item.mediadata";
constexpr std::wstring_view kDecodeName = L"upnp:lmravidecode";
constexpr std::wstring_view kAspectName = L"upnp:lmraspectratio";

HRESULT MakeStampedElement(std::wstring_view name, std::wstring_view text, std::wstring_view timestamp,
                           std::unique_ptr<MediaElement>* element)
{
    *element = MakeInfoElement(name, text);
    return (*element)->AddAttribute(L"timestamp", timestamp);
}

SearchCriterion Term(std::wstring_view property, std::wstring_view value)
{
    SearchCriterion term;
    term.property = property;
    term.op = usoEqual;
    term.value = value;
    return term;
}

// The elements the flags ask for, in record order.
struct RecordElements {
    std::unique_ptr<MediaElement> decode;
    std::unique_ptr<MediaElement> aspect;
};

HRESULT BuildRecordElements(const SideCarValues& values, RecordElements* elements)
{
    // The time is taken once, so the two elements of one write carry the same stamp.
    const std::wstring timestamp = FormatLocalTimeNow();
    HRESULT hr = S_OK;
    if (values.hasDecodeType)
        hr = MakeStampedElement(kDecodeName, DecodeTypeName(values.decodeType), timestamp, &elements->decode);
    if (SUCCEEDED(hr) && values.hasAspect)
        hr = MakeStampedElement(kAspectName, FormatAspectRatio(values.aspectRatio), timestamp, &elements->aspect);
    return hr;
}

HRESULT UpdateExistingRecord(MediaStore& store, const MediaObject& record, RecordElements& elements)
{
    // The two lists run in parallel: at each index stand what the record holds under a name and
    // the element to put in its place. Elements that were not built are passed over, so a write
    // with only an aspect ratio hands over one pair and leaves the decode type alone.
    std::vector<MediaElement*> current;
    std::vector<MediaElement*> replacements;
    for (auto* element : {elements.decode.get(), elements.aspect.get()}) {
        if (!element)
            continue;
        current.push_back(record.FindElement(element->name.GetText()));
        replacements.push_back(element);
    }
    const std::int64_t id = record.objectId.id;
    return store.UpdateObject(&id, nullptr, true, false, current.data(), replacements.data(), current.size());
}

HRESULT AddRecord(MediaStore& store, std::wstring_view mediaId, unsigned suffixType, RecordElements& elements)
{
    const std::int64_t containerId = store.GetPredefinedContainerId(PredefinedMediaData);
    if (containerId == -1)
        return STORE_E_NO_SUCH_CONTAINER;
    MediaObject record;
    record.name.SetText(L"item");
    record.upnpClass.SetText(kMediaDataClass);
    // Each step runs only while hr is a success, so one failed element means that ImportDidl is
    // not called and no incomplete record is imported.
    HRESULT hr = record.AddElement(MakeInfoElement(L"dc:title", mediaId));
    if (SUCCEEDED(hr))
        hr = record.AddElement(MakeInfoElement(L"upnp:lmrmediaid", mediaId));
    if (SUCCEEDED(hr) && (suffixType == stypeAudio || suffixType == stypeVideo))
        hr = record.AddElement(MakeInfoElement(L"upnp:lmrmediatype", suffixType == stypeAudio ? L"audio" : L"video"));
    if (SUCCEEDED(hr) && elements.decode)
        hr = record.AddElement(std::move(elements.decode));
    if (SUCCEEDED(hr) && elements.aspect)
        hr = record.AddElement(std::move(elements.aspect));
    std::int64_t newId = -1;
    return SUCCEEDED(hr) ? store.ImportDidl(containerId, nullptr, &record, &newId) : hr;
}

} // namespace

std::wstring MakeMediaId(std::wstring_view deviceIdentity, std::int64_t objectId)
{
    constexpr std::wstring_view kUuidPrefix = L"uuid:";
    // An identity without the prefix is used whole: "uuid:ab12" and "ab12" with object 7 both give
    // "ab12:7".
    if (deviceIdentity.substr(0, kUuidPrefix.size()) == kUuidPrefix)
        deviceIdentity.remove_prefix(kUuidPrefix.size());
    return std::wstring(deviceIdentity) + L":" + std::to_wstring(objectId);
}

std::wstring_view DecodeTypeName(int decodeType)
{
    switch (decodeType) {
    case 0:
        return L"auto";
    case 1:
        return L"software";
    case 2:
        return L"hardware";
    default:
        return L"";
    }
}

std::wstring FormatAspectRatio(float aspectRatio)
{
    // The largest float has 39 digits before the point; with a sign, the point and two decimals
    // that makes 43 characters, so 64 are enough.
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, aspectRatio, std::chars_format::fixed, 2);
    if (error != std::errc())
        return {};
    return std::wstring(text, end);
}

HRESULT WriteMediaDataRecord(MediaStore& store, std::wstring_view mediaId, unsigned suffixType,
                             const SideCarValues& values)
{
    if (!values.hasDecodeType && !values.hasAspect)
        return S_OK;
    try {
        RecordElements elements;
        HRESULT hr = BuildRecordElements(values, &elements);
        if (FAILED(hr))
            return hr;
        const std::vector<SearchCriterion> criteria = {
            Term(L"upnp:class", kMediaDataClass),
            Term(L"upnp:lmrmediaid", mediaId),
            SearchCriterion{L"", L"", L"", usoNone, uloAnd},
        };
        std::unique_ptr<MediaObject> record;
        if (FAILED(hr = FindFirstObject(store, criteria, &record)))
            return hr;
        // A successful search that leaves record null means that the media id has no record yet.
        return record ? UpdateExistingRecord(store, *record, elements)
                      : AddRecord(store, mediaId, suffixType, elements);
    } catch (const std::bad_alloc&) {
        // The strings, vectors and elements above may throw; callers get an HRESULT instead.
        return E_OUTOFMEMORY;
    }
}
