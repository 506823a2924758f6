/*
 * Turns the SAX events of one DIDL-Lite object into rows for the store, using a stack of frames
 * for the target, the object and the property being read. The element depth decides what an event
 * means, and markup deeper than a property is gathered as text. Rows collect in the frames and
 * move on as elements close. Replaying a MediaObject feeds the same methods as parsed text does.
 * Edits of an existing object enter differently: EnterObject first, then ReplayProperty for each
 * property, then WriteObjectRows for the rows of added properties.
 */
#include "medialib/store/import/DidlImportHandler.h"

#include "common/TextEncoders.h"
#include "medialib/didl/DescElement.h"
#include "medialib/didl/DidlAttributeList.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/didl/SaxText.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/StoreResult.h"

#include <array>
#include <new>

namespace {

// The attributes of an object element that belong to the object itself.
constexpr std::array<std::wstring_view, 6> kObjectOwnAttributes = {
    L"id", L"parentID", L"childCount", L"searchable", L"restricted", L"refID",
};

// Compares the whole qualified name, case included, so a prefixed attribute such as "dlna:id" does
// not count as the object's own "id".
bool IsObjectOwnAttribute(std::wstring_view name)
{
    for (const std::wstring_view own : kObjectOwnAttributes) {
        if (name == own)
            return true;
    }
    return false;
}

// The text before the first ":", empty when there is none.
std::wstring_view PrefixOf(std::wstring_view qName)
{
    const size_t colon = qName.find(L':');
    return colon == std::wstring_view::npos ? std::wstring_view() : qName.substr(0, colon);
}

// The attributes of an element as a SAX attribute list over them.
HRESULT MakeAttributeList(const MediaElement& element, ComPtr<DidlAttributeList>& list)
{
    list = MakeComObject<DidlAttributeList>();
    if (!list)
        return E_OUTOFMEMORY;
    for (const auto& attribute : element.attributes) {
        const HRESULT hr = list->Add(attribute.get());
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Runs a callback body, turning a failed allocation into its result code.
template <typename Body>
HRESULT Guarded(Body body)
{
    // The callbacks answer with result codes, so an allocation that fails in a string or vector
    // must not leave them as an exception. Guards may nest during a replay; the inner one has then
    // already made the failure a code.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}

std::wstring_view TrimDidlText(std::wstring_view text)
{
    // The result is a view into the caller's text and lasts only as long as that does. For two
    // blanks, "a b" and a line feed, first is 2 and the last kept position is 4, so 4 - 2 + 1 = 3
    // characters remain.
    constexpr std::wstring_view trimmed = L" \t\r\n";
    const size_t first = text.find_first_not_of(trimmed);
    if (first == std::wstring_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(trimmed) - first + 1);
}

DidlImportHandler::DidlImportHandler(MediaStore& store, std::int64_t targetId, int sharingMode, bool replaying)
        : store(store),
          sharingMode(sharingMode),
          replaying(replaying)
{
    // The root frame is never popped. Its edge id becomes the parent of the object's row, and that
    // row stays in its pending rows for TargetRows.
    frames.emplace_back();
    ImportFrame& root = frames.back();
    root.edgeId = targetId;
    // Declarations never become attributes, and neither do the attributes of the
    // namespace that XML binds itself.
    const std::int64_t xmlNamespace = store.GetWellKnownIds()[WellKnownUri::Xml];
    // Held in the root frame, both prefixes resolve at every depth. AddAttributeRows then drops
    // attributes such as "xmlns:dc" or "xml:lang" because their prefix leads to this id.
    root.SetPrefix(L"xmlns", xmlNamespace);
    root.SetPrefix(L"xml", xmlNamespace);
}

// SAX reports a declaration before the start of the element that carries it, so it lands in the
// enclosing element's frame: one made on the item goes into the root frame. Its end is reported
// after the element's end, when that same frame is on top again.
HRESULT DidlImportHandler::startPrefixMapping(const wchar_t* prefix, int prefixLength, const wchar_t* uri,
                                              int uriLength)
{
    // Declarations deeper inside a property's markup name nothing that is stored.
    if (depth > 3)
        return S_OK;
    return Guarded([&] {
        std::int64_t uriId = -1;
        const HRESULT hr = store.DeclareImportPrefix(SaxText(prefix, prefixLength), SaxText(uri, uriLength), &uriId);
        if (FAILED(hr))
            return hr;
        frames.back().SetPrefix(SaxText(prefix, prefixLength), uriId);
        return S_OK;
    });
}

HRESULT DidlImportHandler::endPrefixMapping(const wchar_t* prefix, int prefixLength)
{
    // Must be the same limit as in startPrefixMapping. Otherwise the end of an ignored inner
    // declaration would remove a prefix of the same name from the property's frame.
    if (depth > 3)
        return S_OK;
    frames.back().RemovePrefix(SaxText(prefix, prefixLength));
    return S_OK;
}

HRESULT DidlImportHandler::startElement(const wchar_t*, int, const wchar_t*, int, const wchar_t* qName, int qNameLength,
                                        ISAXAttributes* attributes)
{
    return Guarded([&] { return StartElement(SaxText(qName, qNameLength), attributes); });
}

HRESULT DidlImportHandler::StartElement(std::wstring_view qName, ISAXAttributes* attributes)
{
    switch (depth) {
    case 0:
        if (qName != L"DIDL-Lite")
            return E_INVALIDARG;
        depth = 1;
        return S_OK;
    case 1:
        if (qName != L"item" && qName != L"container")
            return E_INVALIDARG;
        // Only the first object would get its ancestors: a document holds one object.
        if (++objectCount > 1)
            return E_INVALIDARG;
        // The count stays above zero from here on, which tells EndFrame that a new object is being
        // built rather than an existing one edited.
        return StartFrame(qName, attributes, -1);
    case 2:
        return StartFrame(qName, attributes, -1);
    default: {
        const HRESULT hr = AppendStartTag(qName, attributes);
        // Counting nested tags tells EndElement which end tag belongs to the markup and which
        // closes the property: an element inside "desc" moves depth from 3 to 4 and back.
        ++depth;
        return hr;
    }
    }
}

// Opens the frame of an object (depth 1) or a property (depth 2). The element's own row goes into
// the parent's frame, while its attribute and text rows collect in its own; that split lets child
// rows be written before their parent's.
HRESULT DidlImportHandler::StartFrame(std::wstring_view qName, ISAXAttributes* attributes, std::int64_t existingRowId)
{
    if (qName.empty())
        return E_INVALIDARG;
    const bool isObject = depth == 1;
    std::int64_t uriId = -1;
    HRESULT hr = ResolvePrefix(PrefixOf(qName), &uriId);
    if (FAILED(hr))
        return hr;
    ImportFrame frame;
    if (FAILED(hr = store.GetOrCreateImportName(qName, uriId, &frame.nameId)))
        return hr;
    if (isObject) {
        frame.isContainer = qName == L"container";
        hr = AddRow(frames.front(), frame.nameId, -1, rowFlags, &frame.edgeId);
    } else {
        frame.isClass = qName == L"upnp:class";
        frame.isPath = qName == L"res" || qName == L"upnp:albumArtURI";
        // The new attribute and text rows will hang under the row that is already stored, so no
        // second row is made for the property. A class element gets none either, since EndProperty
        // turns it into the object's class id.
        if (existingRowId != -1)
            frame.edgeId = existingRowId;
        else if (!frame.isClass)
            hr = AddRow(ObjectFrame(), frame.nameId, -1, rowFlags, &frame.edgeId);
        text.clear();
        textIsMarkup = qName == L"desc";
    }
    if (FAILED(hr))
        return hr;
    // The frame is filled as a local because push_back may move the whole stack, which would
    // invalidate any reference into it. Attribute rows are added only afterwards, through the
    // frame's final place.
    frames.push_back(std::move(frame));
    ++depth;
    // The class element has no row for attributes to hang under.
    if (frames.back().isClass)
        return S_OK;
    return AddAttributeRows(frames.back(), isObject, attributes);
}

HRESULT DidlImportHandler::AddAttributeRows(ImportFrame& frame, bool isObject, ISAXAttributes* attributes)
{
    const std::int64_t xmlNamespace = store.GetWellKnownIds()[WellKnownUri::Xml];
    return ForEachAttribute(attributes, [&](std::wstring_view qName, std::wstring_view value) {
        // A bare "xmlns" has no colon and would resolve to the default namespace, so the namespace
        // check below would miss it; it has to be caught by name.
        if ((isObject && IsObjectOwnAttribute(qName)) || qName == L"xmlns")
            return S_OK;
        std::int64_t uriId = -1;
        HRESULT hr = ResolvePrefix(PrefixOf(qName), &uriId);
        if (FAILED(hr) || uriId == xmlNamespace)
            return hr;
        std::int64_t nameId = -1;
        std::int64_t valueId = -1;
        if (FAILED(hr = store.GetOrCreateImportName(qName, uriId, &nameId))
            || FAILED(hr = store.GetOrCreateValue(true, frame.nameId, nameId, value, &valueId)))
            return hr;
        return AddRow(frame, nameId, valueId, 0);
    });
}

HRESULT DidlImportHandler::AddRow(ImportFrame& frame, std::int64_t nameId, std::int64_t valueId, DWORD flags,
                                  std::int64_t* id)
{
    std::int64_t rowId = -1;
    const HRESULT hr = store.AllocateId(IdCounter::Object, &rowId);
    if (FAILED(hr))
        return hr;
    // The frame's edge id is the parent of the row. With target 5, an object given id 20 gets
    // parent 5, and a property added to its frame gets parent 20.
    frame.pendingRows.push_back({rowId, frame.edgeId, nameId, valueId, flags});
    if (id)
        *id = rowId;
    return S_OK;
}

HRESULT DidlImportHandler::ResolvePrefix(std::wstring_view prefix, std::int64_t* uriId)
{
    *uriId = -1;
    if (prefix.empty()) {
        *uriId = store.GetWellKnownIds()[WellKnownUri::Default];
        return S_OK;
    }
    // The innermost frame is asked first, so a declaration on a property wins over one of the same
    // prefix further out.
    for (auto frame = frames.rbegin(); frame != frames.rend() && *uriId == -1; ++frame)
        *uriId = frame->FindPrefix(prefix);
    if (*uriId == -1 && replaying) {
        // The object's properties name a few prefixes many times over.
        for (const auto& [known, id] : storedPrefixes) {
            if (known == prefix) {
                *uriId = id;
                return S_OK;
            }
        }
        const HRESULT hr = store.FindUriIdByPrefix(prefix, uriId);
        if (FAILED(hr))
            return hr;
        // Only prefixes that were found are remembered; an unknown one ends in the error below.
        if (*uriId != -1)
            storedPrefixes.emplace_back(prefix, *uriId);
    }
    return *uriId == -1 ? STORE_E_UNDECLARED_PREFIX : S_OK;
}

HRESULT DidlImportHandler::endElement(const wchar_t*, int, const wchar_t*, int, const wchar_t* qName, int qNameLength)
{
    return EndElement(SaxText(qName, qNameLength));
}

HRESULT DidlImportHandler::EndElement(std::wstring_view qName)
{
    return Guarded([&] {
        // An end tag is written for every inner element, so an empty element is stored as a start
        // and end pair.
        if (depth > 3) {
            text.append(L"</");
            AppendEscaped(qName);
            text.push_back(L'>');
            --depth;
            return S_OK;
        }
        if (depth == 3)
            return EndProperty();
        if (depth == 2)
            return EndFrame();
        if (depth == 1)
            depth = 0;
        return S_OK;
    });
}

HRESULT DidlImportHandler::EndProperty()
{
    HRESULT hr = S_OK;
    const std::wstring_view value = TrimDidlText(text);
    // value is a view into text, so text must not change before the last use of value below.
    ImportFrame& frame = frames.back();
    if (frame.isClass) {
        if (FAILED(hr = store.FindClassByFullName(true, value, &ObjectFrame().classId)))
            return hr;
        // A class frame holds no rows, so it is dropped here without passing through EndFrame.
        frames.pop_back();
        --depth;
        return S_OK;
    }

    std::int64_t valueId = -1;
    // The text row has no name of its own (-1) and hangs under the property's row. An empty
    // property still gets one, holding an empty value.
    if (FAILED(hr = store.GetOrCreateValue(true, frame.nameId, -1, value, &valueId))
        || FAILED(hr = AddRow(frame, -1, valueId, 0)))
        return hr;
    if (frame.isPath && FAILED(hr = store.IndexPath(value, valueId, false)))
        return hr;
    const WellKnownIds& known = store.GetWellKnownIds();
    const std::int64_t objectId = ObjectFrame().edgeId;
    if (objectId != -1
        && (frame.nameId == known[WellKnownName::Album] || frame.nameId == known[WellKnownName::Actor]
            || frame.nameId == known[WellKnownName::Artist] || frame.nameId == known[WellKnownName::Director]
            || frame.nameId == known[WellKnownName::Genre]))
        categoryEntries.push_back({frame.nameId, objectId, std::wstring(value)});
    return EndFrame();
}

// Say the object gets id 20, its one property 21, that property's attribute 22 and its text 23.
// When the property closes, 22 and 23 move to heldRows; when the object closes, 21 follows and all
// three are written in that order, while 20 waits in the root frame. In an edit objectCount is 0,
// so a property's attribute and text rows are written as soon as it closes.
HRESULT DidlImportHandler::EndFrame()
{
    ImportFrame& frame = frames.back();
    std::vector<PendingRow>* rows = &frame.pendingRows;
    // A new object's property rows wait for the object's own, which follow them, so
    // that the object's rows go in together and in the same order.
    if (objectCount > 0) {
        heldRows.insert(heldRows.end(), frame.pendingRows.begin(), frame.pendingRows.end());
        rows = &heldRows;
        if (depth == 3) {
            frames.pop_back();
            --depth;
            return S_OK;
        }
    }
    HRESULT hr = store.WriteImportRows(*rows, sharingMode);
    if (FAILED(hr))
        return hr;
    heldRows.clear();
    // An object's class follows its rows: "object.item" or "object.container" when the
    // document named none.
    if (depth == 2 && FAILED(hr = store.SetEdgeClass(frame.edgeId, frame.classId, frame.isContainer)))
        return hr;
    frames.pop_back();
    --depth;
    return S_OK;
}

HRESULT DidlImportHandler::characters(const wchar_t* chars, int length)
{
    if (depth <= 2)
        return S_OK;
    return Guarded([&] {
        // Markup is kept as markup text: the characters inside it are escaped as the
        // writer would, so that the stored text parses again.
        if (depth > 3 || textIsMarkup)
            AppendEscaped(SaxText(chars, length));
        else
            text.append(SaxText(chars, length));
        return S_OK;
    });
}

HRESULT DidlImportHandler::AppendStartTag(std::wstring_view qName, ISAXAttributes* attributes)
{
    text.push_back(L'<');
    AppendEscaped(qName);
    const HRESULT hr = ForEachAttribute(attributes, [&](std::wstring_view name, std::wstring_view value) {
        text.push_back(L' ');
        AppendEscaped(name);
        text.append(L"=\"");
        AppendEscaped(value);
        text.push_back(L'"');
        return S_OK;
    });
    if (FAILED(hr))
        return hr;
    text.push_back(L'>');
    return S_OK;
}

void DidlImportHandler::AppendEscaped(std::wstring_view raw)
{
    std::wstring escaped;
    XmlEscape(raw, escaped);
    // Escaping never shortens text to nothing, so an empty result for non-empty input can only
    // mean that memory ran out. The throw relies on the callers running inside Guarded.
    if (escaped.empty() && !raw.empty())
        throw std::bad_alloc();
    text.append(escaped);
}

// Needs a fresh handler, because ObjectFrame expects the object directly above the root frame.
// With depth at 2, the next element is taken as a property.
void DidlImportHandler::EnterObject(std::int64_t objectId)
{
    ImportFrame object;
    object.edgeId = objectId;
    frames.push_back(std::move(object));
    depth = 2;
}

// The object arrives as the events of its DIDL-Lite text would. Its id, parentID,
// refID, restricted, searchable and childCount are not replayed.
HRESULT DidlImportHandler::ReplayObject(const MediaObject& object)
{
    return Guarded([&] {
        ComPtr<DidlAttributeList> none = MakeComObject<DidlAttributeList>();
        ComPtr<DidlAttributeList> ownAttributes;
        HRESULT hr = none ? MakeAttributeList(object, ownAttributes) : E_OUTOFMEMORY;
        if (FAILED(hr))
            return hr;
        const std::wstring_view objectName = object.IsContainer() ? L"container" : L"item";
        // Set before the object's start event, since StartFrame copies rowFlags into the row it
        // makes. ReplayProperty then sets it anew for each property.
        rowFlags = static_cast<const MediaElement&>(object).flags;
        if (FAILED(hr = StartElement(L"DIDL-Lite", none.Get()))
            || FAILED(hr = StartElement(objectName, ownAttributes.Get())))
            return hr;
        const std::wstring_view classText = object.upnpClass.GetText();
        if (!classText.empty()) {
            if (FAILED(hr = StartElement(L"upnp:class", none.Get()))
                || FAILED(hr = characters(classText.data(), static_cast<int>(classText.size())))
                || FAILED(hr = EndElement(L"upnp:class")))
                return hr;
        }
        for (const auto& element : object.elements) {
            if (FAILED(hr = ReplayProperty(*element)))
                return hr;
        }
        if (FAILED(hr = EndElement(objectName)))
            return hr;
        return EndElement(L"DIDL-Lite");
    });
}

HRESULT DidlImportHandler::ReplayProperty(const MediaElement& element, std::int64_t existingRowId)
{
    return Guarded([&] {
        ComPtr<DidlAttributeList> attributes;
        HRESULT hr = MakeAttributeList(element, attributes);
        if (FAILED(hr))
            return hr;
        const std::wstring_view name = element.name.GetText();
        const std::wstring_view value = element.value.GetText();
        rowFlags = element.flags;
        // StartFrame is called directly because StartElement always passes -1 and would make a new
        // row. This needs depth 2, as EnterObject leaves it.
        hr = existingRowId == -1 ? StartElement(name, attributes.Get())
                                 : StartFrame(name, attributes.Get(), existingRowId);
        if (FAILED(hr))
            return hr;
        // Passed to characters, the brackets of the markup would be escaped and stored as plain
        // text.
        if (name == L"desc")
            hr = DescElement::LoadXml(this, value);
        else if (!value.empty())
            hr = characters(value.data(), static_cast<int>(value.size()));
        if (FAILED(hr))
            return hr;
        return EndElement(name);
    });
}

HRESULT DidlImportHandler::WriteObjectRows()
{
    ImportFrame& object = ObjectFrame();
    const HRESULT hr = store.WriteImportRows(object.pendingRows, sharingMode);
    // Clearing after success keeps a second call from writing the same rows twice; after a failure
    // they remain pending.
    if (SUCCEEDED(hr))
        object.pendingRows.clear();
    return hr;
}
