/*
 * Puts objects into a store as DIDL-Lite text and loads them back for comparison. Properties
 * become an escaped XML element, the element goes into a document, and importing that gives the
 * new object's id. With the id, the row is read straight from the database to prepare an object,
 * which the store then fills. The remaining helpers collect objects handed to a sink and flatten
 * an object's elements into plain lists.
 */
#include "medialib/store/LibraryTestHelpers.h"

#include "common/TextEncoders.h"
#include "medialib/store/MediaStore.h"

namespace library_test {

namespace {

// Attribute values and texts as XML text, through the common encoder.
std::wstring Escape(const std::wstring& text)
{
    std::wstring escaped;
    XmlEscape(text, escaped);
    return escaped;
}

}

std::wstring ObjectXml(bool container, const std::wstring& className, const std::vector<Property>& properties)
{
    const std::wstring tag = container ? L"container" : L"item";
    // The class name and the property names go into the markup as they stand, so they must be
    // valid there; only values and attribute values are escaped.
    std::wstring xml = L"<" + tag + L"><upnp:class>" + className + L"</upnp:class>";
    for (const Property& property : properties) {
        xml += L"<" + property.name;
        for (const auto& [name, value] : property.attributes)
            xml += L" " + name + L"=\"" + Escape(value) + L"\"";
        xml += L">" + Escape(property.value) + L"</" + property.name + L">";
    }
    return xml + L"</" + tag + L">";
}

std::wstring Didl(const std::wstring& objects)
{
    return L"<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
           L"xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           L"xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">"
        + objects + L"</DIDL-Lite>";
}

std::int64_t Import(MediaStore& store, std::int64_t parentId, bool container, const std::wstring& className,
                    const std::vector<Property>& properties)
{
    std::int64_t id = -1;
    const std::wstring text = Didl(ObjectXml(container, className, properties));
    return SUCCEEDED(store.ImportDidl(parentId, text.c_str(), nullptr, &id)) ? id : -1;
}

HRESULT ObjectCollector::Take(std::unique_ptr<MediaObject>&& object)
{
    // Refusing comes before the move, so the caller still owns the object: an rvalue reference
    // alone transfers nothing.
    if (FAILED(refuseWith))
        return refuseWith;
    objects.push_back(std::move(object));
    return S_OK;
}

HRESULT LoadStoredObject(MediaStore& store, store_test::LibraryDatabase& db, std::int64_t id, LoadRequest request,
                         std::unique_ptr<MediaObject>* object)
{
    // Shared by the queries below. The joins need a name row and a class row, so an id without a
    // class matches nothing.
    const std::string where = " from Edge as e, Name as n, EdgeClass as ec where e.Id = " + std::to_string(id)
        + " and n.Id = e.NameId and ec.Id = e.Id";
    auto loaded = std::make_unique<MediaObject>();
    loaded->objectId.id = id;
    loaded->name.id = db.Integer("select e.NameId" + where);
    loaded->namespaceUri.id = db.Integer("select n.UriId" + where);
    loaded->parentId.id = db.Integer("select e.ParentId" + where);
    loaded->upnpClass.id = db.Integer("select ec.ClassId" + where);
    const auto sharingMode = static_cast<DWORD>(db.Integer("select e.SharingMode" + where));
    // The old mode is cleared first, because or-ing alone could only add bits: a new object's mode
    // 3 combined with a stored 0 would stay 3.
    loaded->flags = (loaded->flags & ~kObjectSharingMask) | (sharingMode << kObjectSharingShift);
    request.object = loaded.get();
    // The result is held back until the object has been handed over, so the caller gets the object
    // even when loading fails.
    const HRESULT hr = store.LoadObject(request);
    *object = std::move(loaded);
    return hr;
}

std::vector<std::wstring> ElementNames(const MediaObject& object)
{
    std::vector<std::wstring> names;
    for (const auto& element : object.elements)
        names.push_back(element->name.GetText());
    return names;
}

std::vector<std::wstring> ElementValues(const MediaObject& object, const std::wstring& name)
{
    std::vector<std::wstring> values;
    for (const auto& element : object.elements) {
        if (element->name.GetText() == name)
            values.push_back(element->value.GetText());
    }
    return values;
}

}
