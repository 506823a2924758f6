/*
 * Holds the usage record of one piece of media and writes each change through to the program's own
 * library. Load takes the merged record from the servers or falls back to FromMediaItem. The typed
 * setters turn their value into text and meet in Commit, which looks up the stored record, changes
 * the one in memory and then updates or creates the stored one. The merged record and the stored
 * one can hold different numbers, so an addition is worked out separately for each.
 */
#include "Lumaro/library/usage/MediaDataItem.h"

#include "Lumaro/library/AppObject.h"
#include "Lumaro/library/collections/ScriptRequest.h"
#include "Lumaro/library/items/AsyncWait.h"
#include "Lumaro/library/items/ChangeSink.h"
#include "Lumaro/library/items/MediaId.h"
#include "Lumaro/library/playlists/OwnLibraryRecords.h"
#include "Lumaro/library/usage/UsageRecords.h"
#include "common/TextEncoders.h"
#include "common/UpnpValue.h"
#include "idl/MediaDataResult.h"

#include <vector>

namespace {

std::wstring AddedText(LONG value, std::wstring_view current)
{
    // The sum is made in 64 bits, so 2147483647 plus 1 gives the text 2147483648 and doesn't wrap
    // to a negative number.
    return std::to_wstring(static_cast<LONGLONG>(value) + UpnpValue::ParseLong(current));
}

const wchar_t* MediaTypeOf(ISearchResultItem* item)
{
    static const struct {
        const wchar_t* itemClass;
        const wchar_t* mediaType;
    } kTypes[] = {{L"object.item.audioItem", L"audio"},
                  {L"object.item.videoItem", L"video"},
                  {L"object.item.imageItem", L"picture"}};
    // The first class that matches decides. A failed check counts as no match, and the next class
    // is tried. The returned text is a literal, so the caller has nothing to free.
    for (const auto& type : kTypes) {
        Bstr itemClass(type.itemClass);
        VARIANT_BOOL derived = VARIANT_FALSE;
        if (SUCCEEDED(item->IsDerivedFromClass(itemClass.Get(), &derived)) && derived)
            return type.mediaType;
    }
    return nullptr;
}
}

ComPtr<MediaDataItem> MediaDataItem::Create(AppObject* owner)
{
    ComPtr<MediaDataItem> item = MakeComObject<MediaDataItem>();
    if (item)
        item->SetOwner(owner);
    return item;
}

HRESULT MediaDataItem::Load(ISearchResultItem* item, bool noCancel)
{
    HRESULT hr = GetMediaIdForItem(item, &mediaId_);
    if (FAILED(hr))
        return hr;
    // An empty id is no error here. The record is then made from the item, and the empty mediaId_
    // later tells Commit to stay in memory.
    if (mediaId_.empty())
        return FromMediaItem(item);
    UpnpManager* manager = Owner() ? Owner()->Manager() : nullptr;
    if (!manager)
        return E_UNEXPECTED;
    ScriptRequest wait;
    if (FAILED(hr = UsageRecords::PrepareLoadWait(Owner(), noCancel, wait)))
        return hr;
    ComPtr<IMediaDataResult> lookup;
    hr = wait.Finish(manager->QueryMediaData(mediaId_, wait.Sink(), wait.Cancel(), lookup.GetAddressOf()));
    std::unique_ptr<MediaObject> merged;
    if (SUCCEEDED(hr) && lookup)
        lookup->GetMergedObject(&merged);
    // The lookup is needed once, and its record has been fetched by now. Cancelling comes before
    // the error check so that a failed or aborted wait stops it too.
    if (lookup)
        lookup->Cancel();
    if (FAILED(hr))
        return hr;
    if (!merged)
        return FromMediaItem(item);
    SetObject(std::move(merged));
    return S_OK;
}

HRESULT MediaDataItem::FromMediaItem(ISearchResultItem* item)
{
    std::unique_ptr<MediaObject> record = MakeLibraryRecord(UsageRecords::kMediaDataClass, mediaId_);
    if (!record || FAILED(SetElementText(*record, UsageRecords::kMediaId, mediaId_)))
        return E_OUTOFMEMORY;
    // A null item is accepted and gives a record without a media type.
    if (const wchar_t* mediaType = item ? MediaTypeOf(item) : nullptr) {
        if (FAILED(SetElementText(*record, UsageRecords::kMediaType, mediaType)))
            return E_OUTOFMEMORY;
    }
    SetObject(std::move(record));
    return S_OK;
}

HRESULT MediaDataItem::UpdateLocal(const std::wstring& property, const std::wstring& text, LONG value, bool add,
                                   std::wstring* timestamp)
{
    MediaObject* record = Object();
    if (!record)
        return E_UNEXPECTED;
    MediaElement* element = record->FindElement(property);
    if (element) {
        // An addition uses the number already in the element: value 1 on "41" stores "42".
        // Otherwise text replaces the old value.
        element->value.SetText(add ? AddedText(value, element->value.GetText()) : text);
    } else {
        // With no element yet, text is stored even for an addition. Adding 1 to a missing count
        // thus gives "1".
        if (FAILED(record->AddTextElement(property, text)))
            return E_OUTOFMEMORY;
        // The new element was appended, so it is the last one.
        element = record->elements.back().get();
    }
    *timestamp = UsageRecords::LocalNowText();
    return element->SetAttribute(UsageRecords::kTimestamp, *timestamp);
}

HRESULT MediaDataItem::Commit(const std::wstring& property, const std::wstring& text, LONG value, bool add)
{
    std::wstring timestamp;
    if (mediaId_.empty())
        return UpdateLocal(property, text, value, add, &timestamp);
    std::vector<std::unique_ptr<MediaObject>> stored;
    // The search comes before the change in memory, so a failed search leaves the record as it
    // was.
    HRESULT hr =
        UsageRecords::SearchOwnStore(UsageRecords::ForMedia(UsageRecords::kMediaDataClass, mediaId_), nullptr, &stored);
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = UpdateLocal(property, text, value, add, &timestamp)))
        return hr;
    if (!stored.empty())
        return WriteStored(*stored.front(), property, text, value, add, timestamp);
    // CreateStored sends a copy of the whole record in memory. UpdateLocal must therefore have run
    // first, or the new value would be missing from the stored record.
    return CreateStored();
}

HRESULT MediaDataItem::WriteStored(const MediaObject& stored, const std::wstring& property, const std::wstring& text,
                                   LONG value, bool add, const std::wstring& timestamp)
{
    ComPtr<IContentDirectoryClient> client;
    HRESULT hr = UsageRecords::OwnLibraryClient(Owner() ? Owner()->Manager() : nullptr, client);
    // Without a client for the own library the change stays in memory, and the setter still
    // reports success.
    if (FAILED(hr) || !client)
        return S_OK;
    const MediaElement* current = stored.FindElement(property);
    // The stored object is const and keeps its element, while the update needs owned values, so
    // the old one is cloned. It stays null when the property is new.
    std::unique_ptr<MediaElement> currentValues[1];
    if (current && FAILED(current->Clone(&currentValues[0])))
        return E_OUTOFMEMORY;
    // The addition starts from the stored number, not from the merged one in memory. If memory
    // holds 10 and the store 4, adding 1 gives 11 in memory and 5 in the store.
    std::unique_ptr<MediaElement> newValues[1] = {
        MakeTextElement(property, add && current ? AddedText(value, current->value.GetText()) : text)};
    // The timestamp is the one UpdateLocal made, so both records carry the same time for this
    // change.
    if (FAILED(hr = newValues[0]->SetAttribute(UsageRecords::kTimestamp, timestamp)))
        return hr;
    const ComPtr<IContentDirectorySink> sink = ChangeSink::Create();
    if (!sink)
        return E_OUTOFMEMORY;
    return client->UpdateObject(stored.objectId.GetText(), currentValues, newValues, 1, sink.Get());
}

HRESULT MediaDataItem::CreateStored()
{
    ComPtr<IContentDirectoryClient> client;
    HRESULT hr = UsageRecords::OwnLibraryClient(Owner() ? Owner()->Manager() : nullptr, client);
    if (FAILED(hr) || !client)
        return S_OK;
    ComPtr<ChangeSinkEx> sink;
    if (FAILED(hr = ChangeSinkEx::Create(sink.GetAddressOf())))
        return hr;
    // The owner's progress sink is the cancel source, which lets the wait below be ended early.
    if (Owner())
        sink->SetCancelSource(Owner()->QueryProgressSink().Get());
    std::wstring containerId;
    if (FAILED(hr = OwnContainerId(PredefinedMediaData, &containerId)))
        return hr;
    std::unique_ptr<MediaObject> copy;
    // CreateObject takes ownership of what it is given, so it gets a clone and this item keeps its
    // own record.
    if (FAILED(Object()->Clone(&copy)))
        return E_OUTOFMEMORY;
    hr = client->CreateObject(containerId, std::move(copy), sink.Get());
    // Messages are handled during this wait, so other code on the UI thread can run before the
    // call returns.
    return FAILED(hr) ? hr : AsyncWait::PumpUntilDone(sink.Get());
}

HRESULT MediaDataItem::SetLongData(BSTR bstrProperty, LONG lValue, VARIANT_BOOL fAdd)
{
    if (!bstrProperty)
        return E_INVALIDARG;
    // The number goes along twice: as text for setting or first storing it, and as a value for
    // adding. Comparing with VARIANT_FALSE accepts any nonzero flag, not just VARIANT_TRUE, which
    // is -1.
    return Commit(std::wstring(BstrView(bstrProperty)), std::to_wstring(lValue), lValue, fAdd != VARIANT_FALSE);
}

HRESULT MediaDataItem::SetDateData(BSTR bstrProperty, DATE dt)
{
    if (!bstrProperty)
        return E_INVALIDARG;
    // The text is the whole new value here, so the number is an unused 0 and nothing is added.
    return Commit(std::wstring(BstrView(bstrProperty)), UpnpValue::FormatDateTime(dt), 0, false);
}

HRESULT MediaDataItem::SetDurationData(BSTR bstrProperty, LONG lSecond)
{
    if (!bstrProperty)
        return E_INVALIDARG;
    return Commit(std::wstring(BstrView(bstrProperty)),
                  UpnpValue::FormatDuration(lSecond * UpnpValue::DurationUnitsPerSecond), 0, false);
}

HRESULT MediaDataItem::SetStringData(BSTR bstrProperty, BSTR bstrValue)
{
    if (!bstrProperty)
        return E_INVALIDARG;
    return Commit(std::wstring(BstrView(bstrProperty)), std::wstring(BstrView(bstrValue)), 0, false);
}

HRESULT MediaDataItem::SetStreamData(BSTR bstrProperty, IStream* pStream)
{
    if (!bstrProperty || !pStream)
        return E_INVALIDARG;
    // The caller may have left the stream at some other position. Without the rewind, the bytes
    // before it would be lost.
    LARGE_INTEGER start{};
    HRESULT hr = pStream->Seek(start, STREAM_SEEK_SET, nullptr);
    STATSTG stat{};
    // STATFLAG_NONAME leaves out the stream's name, which would otherwise be allocated and have to
    // be freed here.
    if (SUCCEEDED(hr))
        hr = pStream->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr))
        return hr;
    std::vector<BYTE> bytes;
    // The size comes from the caller's stream. Running out of memory is turned into a result code
    // because an exception must not leave a COM method.
    try {
        bytes.resize(static_cast<std::size_t>(stat.cbSize.QuadPart));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // The encoder gets the count really read and not the size asked for, so a short read doesn't
    // store the zero bytes left at the end of the buffer.
    ULONG read = 0;
    if (!bytes.empty() && FAILED(hr = pStream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read)))
        return hr;
    std::wstring text;
    // An empty stream stores an empty text; the encoder refuses no bytes.
    if (read > 0 && !Base64Encode(bytes.data(), read, text))
        return E_OUTOFMEMORY;
    return Commit(std::wstring(BstrView(bstrProperty)), text, 0, false);
}
