/*
 * Turns a filled record into the elements of a library object. The property tables drive the text
 * and people properties, so their order is the order of the output, and the "res" and art elements
 * come last. Elements go straight into the object's list, so a failure part way leaves the earlier
 * ones in place.
 */
#include <new>
#include <string>

#include "medialib/didl/MediaObject.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/MediaInfoProperties.h"

std::unique_ptr<MediaElement> MakeInfoElement(std::wstring_view name, std::wstring_view text)
{
    auto element = std::make_unique<MediaElement>();
    element->name.SetText(name);
    element->value.SetText(text);
    return element;
}

HRESULT MediaInfo::ApplyToObject(MediaObject& object, const MediaInfo& info, int metadataFilled, int discNumber)
{
    try {
        // An empty text adds no element, so a property that is missing on the object means the
        // record had no value for it.
        auto append = [&object](std::wstring_view name, std::wstring_view text) {
            if (!text.empty())
                object.elements.push_back(MakeInfoElement(name, text));
        };
        for (const InfoTextProperty& property : kInfoTextProperties)
            append(property.name, info.*property.field);
        append(kUpcName, info.upc);
        append(L"upnp:toc", info.toc);
        if (metadataFilled)
            append(kMetadataFilledName, L"1");
        if (discNumber >= 0)
            append(kDiscNumberName, std::to_wstring(discNumber));
        for (const InfoPeopleProperty& people : kInfoPeopleProperties) {
            for (const std::wstring& person : info.*people.field)
                append(people.name, person);
        }
        for (const MediaProperty& extra : info.extraProperties)
            append(extra.name, extra.value);

        std::unique_ptr<MediaElement> resource;
        HRESULT hr = BuildResAttributes(info.resource, false, &resource);
        if (FAILED(hr))
            return hr;
        // A resource without a path gives success and a null element, which must not reach the
        // list.
        if (resource)
            object.elements.push_back(std::move(resource));
        if (info.artResource.path.empty())
            return S_OK;
        // Kind 1, audio, refers to its cover by a plain property that holds the path. The other
        // kinds get a second "res" element, built as a generated picture.
        if (info.resource.kind == 1) {
            append(kAlbumArtName, info.artResource.path);
            return S_OK;
        }
        if (FAILED(hr = BuildResAttributes(info.artResource, true, &resource)))
            return hr;
        // The art path was found non-empty above, so the element is not null here.
        object.elements.push_back(std::move(resource));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
