/*
 * Builds library items from DIDL-Lite fragments and turns media objects back into short texts that
 * tests can compare. It also implements a directory client that carries nothing out: it notes each
 * update and destroy as text, keeps the sink and returns a preset answer. The notes and sinks
 * share one lock, so a test can read them while another thread makes requests.
 */
#include "ItemTestHelpers.h"

#include "medialib/didl/DidlLiteParse.h"

#include <gtest/gtest.h>

namespace item_test {

// Supplies the root element and the namespaces, so callers write only the item or container with
// its dc: and upnp: prefixes.
std::wstring Didl(const std::wstring& object)
{
    return L"<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\""
           L" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
           L" xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">"
        + object + L"</DIDL-Lite>";
}

// Parses the wrapped fragment and hands the parsed object over to the new item. Failures are
// reported as expectations and don't stop the test, so callers should check the result.
ComPtr<ISearchResultItem> ItemFromDidl(const std::wstring& object, IUpnpServiceClient* origin, AppObject* owner)
{
    std::unique_ptr<MediaObject> parsed;
    EXPECT_EQ(ParseDidlLiteObject(Didl(object), &parsed), S_OK);
    ComPtr<ISearchResultItem> item;
    EXPECT_EQ(BrowseItem::Create(owner, origin, std::move(parsed), item.GetAddressOf()), S_OK);
    return item;
}

// Returns the item's object without a reference of its own, so the item must be kept alive while
// the result is used.
MediaObject& ObjectOf(ISearchResultItem* item)
{
    ComPtr<IItemSource> source;
    EXPECT_EQ(item->QueryInterface(IItemSource::Iid, reinterpret_cast<void**>(source.GetAddressOf())), S_OK);
    MediaObject* object = nullptr;
    EXPECT_EQ(source->GetObject(&object, nullptr), S_OK);
    return *object;
}

// Gives name[attribute=value ...]=value, leaving out the brackets when there are no attributes.
// For example, a dc:title with the value A gives "dc:title=A". A null element gives "-".
std::wstring Describe(const MediaElement* element)
{
    if (!element)
        return L"-";
    std::wstring text = element->name.GetText();
    if (!element->attributes.empty()) {
        text += L"[";
        for (std::size_t i = 0; i < element->attributes.size(); ++i) {
            text += (i ? L" " : L"") + std::wstring(element->attributes[i]->GetName()) + L"="
                + std::wstring(element->attributes[i]->GetValue());
        }
        text += L"]";
    }
    return text + L"=" + element->value.GetText();
}

std::wstring DescribeElements(const MediaObject& object)
{
    std::wstring text;
    for (const auto& element : object.elements)
        text += (text.empty() ? L"" : L" | ") + Describe(element.get());
    return text;
}

// Joins the values of the elements with this name in their order. The separator depends on the
// text so far, so an empty value at the front leaves no trace: "" and "x" give "x", but "x" and ""
// give "x,".
std::wstring Values(const MediaObject& object, std::wstring_view name)
{
    std::wstring values;
    for (const auto& element : object.elements) {
        if (element->name.GetText() == name)
            values += (values.empty() ? L"" : L",") + element->value.GetText();
    }
    return values;
}

HRESULT RecordingDirectoryClient::IsOnThisMachine(BOOL* answerOut)
{
    *answerOut = onThisMachine;
    return S_OK;
}

HRESULT RecordingDirectoryClient::UpdateObject(const std::wstring& objectId,
                                               std::unique_ptr<MediaElement>* currentValues,
                                               std::unique_ptr<MediaElement>* newValues, ULONG count,
                                               IContentDirectorySink* sink)
{
    // One title change on object 5 reads "5: dc:title=A -> dc:title=B;". An added or removed
    // element shows "-" on its empty side.
    std::wstring text = objectId + L":";
    for (ULONG i = 0; i < count; ++i)
        text += L" " + Describe(currentValues[i].get()) + L" -> " + Describe(newValues[i].get()) + L";";
    std::lock_guard hold(lock_);
    updates_.push_back(text);
    // The sink is only stored, never called here, so a request stays open as far as its caller can
    // tell.
    sinks_.emplace_back(sink);
    return answer;
}

HRESULT RecordingDirectoryClient::DestroyObject(const std::wstring& objectId, IContentDirectorySink* sink)
{
    std::lock_guard hold(lock_);
    destroys_.push_back(objectId);
    sinks_.emplace_back(sink);
    return answer;
}

// Counts the sinks of updates and destroys together.
std::size_t RecordingDirectoryClient::HeldSinks()
{
    std::lock_guard hold(lock_);
    return sinks_.size();
}

std::vector<std::wstring> RecordingDirectoryClient::Updates()
{
    std::lock_guard hold(lock_);
    // Returns a copy made under the lock, so later requests don't change what the caller holds.
    return updates_;
}

std::vector<std::wstring> RecordingDirectoryClient::Destroys()
{
    std::lock_guard hold(lock_);
    return destroys_;
}

}
