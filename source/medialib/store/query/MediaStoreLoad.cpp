/*
 * Fills one MediaObject from the store and, when a DIDL writer is set, writes it out. LoadObject
 * settles flags and child count, lets LoadProperties build elements and attributes from property
 * rows, turns resource paths into URLs, and replaces the shown ids only after all reads by the
 * stored id. Rows come from a block read ahead for a page of objects, or from a read for the
 * single object when that block lacks it. The filter is applied as rows become elements and
 * attributes, so names of rejected ones are not looked up.
 */
#include "medialib/store/MediaStore.h"

#include "medialib/didl/DidlWriter.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/store/query/LoadRequest.h"
#include "medialib/store/query/PagePropertyRows.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <functional>
#include <new>
#include <utility>

namespace {

// The first 11 predefined containers ("CD" to "Media Data"): they and their children
// are written with a child count of at least 1.
constexpr int kMarkedPredefinedCount = 11;

using TextGetter = void (MediaStore::*)(std::int64_t, std::wstring*);

// Resolves an id to its text through the given getter and marks the text as set; LoadProperties
// tests that mark before it looks up an element's value.
void FillText(MediaStore& store, TextGetter get, IdString& target)
{
    std::wstring text;
    (store.*get)(target.id, &text);
    target.text = std::move(text);
    target.textSet = true;
}

bool IsMarkedPredefined(int position)
{
    // Positions 0 to 10 pass. The lower bound matters because -1 means "not predefined".
    return position >= 0 && position < kMarkedPredefinedCount;
}

// The row's attribute with the texts of its name, namespace and value.
std::unique_ptr<MediaAttribute> LoadAttribute(MediaStore& store, const PropertyRow& row)
{
    auto attribute = std::make_unique<MediaAttribute>();
    attribute->name.id = row.nameId;
    attribute->namespaceUri.id = row.uriId;
    attribute->value.id = row.valueId;
    FillText(store, &MediaStore::GetNameById, attribute->name);
    FillText(store, &MediaStore::GetUriById, attribute->namespaceUri);
    FillText(store, &MediaStore::GetValueById, attribute->value);
    return attribute;
}

}

// The caller has to set the ids of the object, its parent and its class beforehand, since the
// flags, the count and the property rows are all found through them. A failure on the way returns
// before anything is written, but leaves the object partly filled.
HRESULT MediaStore::LoadObject(const LoadRequest& request)
{
    MediaObject& object = *request.object;
    const std::int64_t id = object.objectId.id;
    try {
        bool container = false;
        HRESULT hr = IsContainerClass(object.upnpClass.id, &container);
        if (FAILED(hr))
            return hr;
        if (container)
            object.flags |= kObjectContainer;

        const int position = GetPredefinedPosition(id);
        const int parentPosition = GetPredefinedPosition(object.parentId.id);
        if (position != -1)
            object.flags |= kObjectRestricted;
        if (IsMarkedPredefined(position) || IsMarkedPredefined(parentPosition))
            object.flags |= kObjectHasChildrenMarker;
        const bool presentedElsewhere = request.presentedId != -1 && request.presentedId != id;
        if (presentedElsewhere || !request.idSuffix.empty()) {
            object.flags &= ~kObjectSearchable;
            object.flags |= kObjectRestricted;
        }
        // Two separate settings count here: a predefined container's own searchable setting, and
        // the childrenSearchable setting of a predefined parent. Either one can clear the flag,
        // and neither sets it.
        if ((position != -1 && !GetPredefinedContainer(position).searchable)
            || (parentPosition != -1 && !GetPredefinedContainer(parentPosition).childrenSearchable))
            object.flags &= ~kObjectSearchable;

        // The count costs a query, so it is skipped when a filter leaves childCount out. It uses
        // the stored id, not the presented one.
        if ((!filterFlags.filterSet || filterFlags.childCount) && object.IsContainer()) {
            DWORD childCount = 0;
            if (FAILED(hr = CountChildren(id, request.allChildren, &childCount)))
                return hr;
            object.SetChildCount(childCount);
        }

        if (FAILED(hr = LoadProperties(request)))
            return hr;
        // This has to follow LoadProperties, which supplies the elements and the path texts that
        // are rewritten here.
        if (resourceUrls && FAILED(hr = ApplyResourceUrls(object)))
            return hr;

        const std::int64_t trackNumber = wellKnownIds[WellKnownName::OriginalTrackNumber];
        const std::int64_t dvdChapter = wellKnownIds[WellKnownName::DvdChapter];
        for (const auto& element : object.elements) {
            if (element->name.id != trackNumber && element->name.id != dvdChapter)
                continue;
            std::wstring& number = element->value.text;
            // One leading zero is removed, not all of them: "07" becomes "7" and "007" becomes
            // "07".
            if (!number.empty() && number.front() == L'0')
                number.erase(0, 1);
        }

        const std::int64_t titleId = wellKnownIds[WellKnownName::Title];
        // LoadProperties inserts titles at the front, so looking at the first element is enough.
        // If there is no title, an empty one is put there, and the object goes out with a title in
        // first place in either case.
        if (object.elements.empty() || object.elements.front()->name.id != titleId) {
            auto title = std::make_unique<MediaElement>();
            title->name.id = titleId;
            title->namespaceUri.id = wellKnownIds[WellKnownUri::Dc];
            FillText(*this, &MediaStore::GetNameById, title->name);
            FillText(*this, &MediaStore::GetUriById, title->namespaceUri);
            title->value.SetText({});
            object.elements.insert(object.elements.begin(), std::move(title));
        }

        // From here on objectId no longer names the stored row, so reads by that id must stay
        // above. Stored object 7 presented as 42 gets id 42 and refId 7.
        if (presentedElsewhere) {
            object.objectId.id = request.presentedId;
            object.refId.id = id;
        }
        if (!request.idSuffix.empty()) {
            // The suffix is added to the id already chosen above. Object 7 presented as 42 with
            // suffix "a" is shown as "42-a" and still refers to 7.
            std::wstring shown = std::to_wstring(object.objectId.id);
            shown += L'-';
            shown += request.idSuffix;
            object.objectId.SetText(shown);
            object.refId.id = id;
        }

        // An object without a stored class is given the UPnP root class as text, as there is no id
        // to look up.
        if (object.upnpClass.id == -1)
            object.upnpClass.SetText(L"object");
        else
            FillText(*this, &MediaStore::GetClassNameById, object.upnpClass);
        object.objectId.GetText();
        object.parentId.GetText();
        object.refId.GetText();
        FillText(*this, &MediaStore::GetNameById, object.name);
        FillText(*this, &MediaStore::GetUriById, object.namespaceUri);
        FillText(*this, &MediaStore::GetValueById, object.value);

        // Without a writer the filled object itself is the result, left for the caller to use.
        if (didlWriter)
            return DidlWriter::WriteObject(object, request.writerOptions != 0, didlWriter,
                                           AdmittedContainerAttributes());
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT MediaStore::ReadPropertyRows(std::span<const std::int64_t> objectIds, PagePropertyRows* rows)
{
    return rows->Read(Statement(StoreSql::SelectPageRows), objectIds, std::bind_front(&MediaStore::GetNameUriId, this));
}

// Meant to be called for each position of a page; it reads when a position starts a new block and
// returns at once otherwise. If a block held 50 ids, a page of 120 would be read at positions 0,
// 50 and 100, the last time for 20 ids. The read's result is dropped because LoadProperties reads
// an object's rows itself when they are absent here.
void MediaStore::ReadPageBlock(std::span<const std::int64_t> pageIds, std::size_t position, PagePropertyRows* rows)
{
    constexpr std::size_t kBlock = PagePropertyRows::kIdsPerStatement;
    if (position % kBlock == 0 && position < pageIds.size())
        ReadPropertyRows(pageIds.subspan(position, std::min(kBlock, pageIds.size() - position)), rows);
}

// The object's own rows that are not objects: its property elements, placed title
// first, then the leading ones in row order, then the rest; and its own attributes.
// Then each element's attributes and text.
HRESULT MediaStore::LoadProperties(const LoadRequest& request)
{
    MediaObject& object = *request.object;
    const PagePropertyRows* pageRows = request.pageRows;
    PagePropertyRows ownRows;
    // The loop below dereferences the Properties result, so it relies on a successful read leaving
    // an entry for this object. ownRows lives to the end of the method because pageRows may point
    // to it.
    if (!pageRows || !pageRows->Properties(object.objectId.id)) {
        const HRESULT hr = ReadPropertyRows({&object.objectId.id, 1}, &ownRows);
        if (FAILED(hr))
            return hr;
        pageRows = &ownRows;
    }

    const std::int64_t titleId = wellKnownIds[WellKnownName::Title];
    // Counts the titles and leading elements at the front, and so gives the slot for the next
    // leading one. Rows A, L1, title, L2 with L1 and L2 leading become A; L1 A; title L1 A; title
    // L1 L2 A.
    std::size_t placed = 0;
    for (const PropertyRow& row : *pageRows->Properties(object.objectId.id)) {
        if (row.id == -1)
            continue;
        // The ids tell the kinds of row apart: no name means the object's own value, a name
        // without a value is a property element, and a name with a value is an attribute of the
        // object.
        if (row.nameId == -1) {
            if (row.valueId != -1)
                object.value.id = row.valueId;
            continue;
        }
        if (row.valueId == -1) {
            if (!FilterAdmits(row.nameId, -1))
                continue;
            auto element = std::make_unique<MediaElement>();
            element->objectId.id = row.id;
            element->name.id = row.nameId;
            element->namespaceUri.id = row.uriId;
            element->flags = row.flags;
            const bool leading = std::find(request.leadingElementIds.begin(), request.leadingElementIds.end(), row.id)
                != request.leadingElementIds.end();
            if (row.nameId == titleId) {
                object.elements.insert(object.elements.begin(), std::move(element));
                ++placed;
            } else if (leading) {
                object.elements.insert(object.elements.begin() + static_cast<std::ptrdiff_t>(placed),
                                       std::move(element));
                ++placed;
            } else {
                object.elements.push_back(std::move(element));
            }
            continue;
        }
        if (!FilterAdmits(-1, row.nameId))
            continue;
        object.attributes.push_back(LoadAttribute(*this, row));
    }

    const std::int64_t resId = wellKnownIds[WellKnownName::Res];
    // Starts beyond every index the loop can reach, so the test "flaggedResource < i" fails until
    // a flagged resource has been met.
    std::size_t flaggedResource = object.elements.size();
    for (std::size_t i = 0; i < object.elements.size();) {
        MediaElement& element = *object.elements[i];
        bool hasProtocolInfo = false;
        LoadElementContent(element, pageRows->Contents(element.objectId.id), &hasProtocolInfo);
        const bool isResource = element.name.id == resId;
        // A resource without protocolInfo is dropped unless the request asks for all children. The
        // index stays put after the erase, as the next element has moved into this slot;
        // flaggedResource stays valid because it lies before i.
        if (isResource && !hasProtocolInfo && !request.allChildren) {
            object.elements.erase(object.elements.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        FillText(*this, &MediaStore::GetNameById, element.name);
        FillText(*this, &MediaStore::GetUriById, element.namespaceUri);
        // Text that came with the content rows is kept; the lookup by value id serves elements
        // that had no text row.
        if (!element.value.textSet)
            FillText(*this, &MediaStore::GetValueById, element.value);
        // A further file of the object (flag 16) goes behind its own resources.
        if (isResource) {
            if ((element.flags & kElementFlagged) != 0) {
                flaggedResource = i;
            } else if (flaggedResource < i) {
                // The flagged resource moves back one resource at a time: flagged, A, B becomes A,
                // flagged, B and then A, B, flagged.
                std::swap(object.elements[flaggedResource], object.elements[i]);
                flaggedResource = i;
            }
        }
        ++i;
    }
    return S_OK;
}

// The element's text and its admitted attributes from its rows. A resource's
// "writetime" is never loaded. hasProtocolInfo tells whether the element holds
// "protocolInfo" at all, so that a filter which leaves the attribute out does not cost
// a client its resources.
void MediaStore::LoadElementContent(MediaElement& element, std::span<const PropertyContentRow> rows,
                                    bool* hasProtocolInfo)
{
    const std::int64_t protocolInfoId = wellKnownIds[WellKnownName::ProtocolInfo];
    const bool isResource = element.name.id == wellKnownIds[WellKnownName::Res];
    const std::int64_t writeTimeId = wellKnownIds[WellKnownName::WriteTime];
    for (const PropertyContentRow& row : rows) {
        // A row without a name carries the element's own text. Its value arrives as UTF-8 in the
        // row, so no lookup by value id is needed.
        if (row.nameId == -1) {
            element.value.id = row.valueId;
            element.value.text = Utf8ToWide(row.value);
            element.value.textSet = true;
            continue;
        }
        // Noted before the filter test below; after it, a filter without protocolInfo would make
        // LoadProperties drop the resource.
        if (row.nameId == protocolInfoId)
            *hasProtocolInfo = true;
        if ((isResource && row.nameId == writeTimeId) || !FilterAdmits(element.name.id, row.nameId))
            continue;
        auto attribute = std::make_unique<MediaAttribute>();
        attribute->name.id = row.nameId;
        attribute->namespaceUri.id = row.uriId;
        attribute->value.id = row.valueId;
        FillText(*this, &MediaStore::GetNameById, attribute->name);
        FillText(*this, &MediaStore::GetUriById, attribute->namespaceUri);
        attribute->value.text = Utf8ToWide(row.value);
        attribute->value.textSet = true;
        element.attributes.push_back(std::move(attribute));
    }
}

// Resource values become URLs on the server's addresses: a "res" once per address,
// "upnp:albumArtURI" once, on the first. Without an address both kinds go. The first
// failed rewrite is returned after the whole scan.
HRESULT MediaStore::ApplyResourceUrls(MediaObject& object)
{
    const std::int64_t resId = wellKnownIds[WellKnownName::Res];
    const std::int64_t artId = wellKnownIds[WellKnownName::AlbumArtUri];
    HRESULT result = S_OK;
    for (std::size_t i = 0; i < object.elements.size();) {
        const std::int64_t nameId = object.elements[i]->name.id;
        if (nameId != resId && nameId != artId) {
            ++i;
            continue;
        }
        if (serverAddresses.empty()) {
            object.elements.erase(object.elements.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        const std::size_t run = nameId == resId ? serverAddresses.size() : 1;
        // All copies are made before any value is rewritten, so each starts from the stored path
        // and not from a finished URL. With three addresses a "res" at index 2 fills 2, 3 and 4,
        // one for each address in order.
        for (std::size_t k = 1; k < run; ++k) {
            std::unique_ptr<MediaElement> copy;
            const HRESULT hr = object.elements[i]->Clone(&copy);
            if (FAILED(hr))
                return hr;
            object.elements.insert(object.elements.begin() + static_cast<std::ptrdiff_t>(i), std::move(copy));
        }
        for (std::size_t k = 0; k < run; ++k) {
            MediaElement& element = *object.elements[i + k];
            const std::wstring path = element.value.GetText();
            const HRESULT hr = MakeResourceUrl(path, element.objectId.id, serverAddresses[k], &element.value);
            if (FAILED(hr) && SUCCEEDED(result))
                result = hr;
        }
        // Steps over the whole run; otherwise the copies would be taken for further resources and
        // be multiplied again.
        i += run;
    }
    return result;
}
