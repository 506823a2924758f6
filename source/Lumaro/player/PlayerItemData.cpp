// The current item and the values the library keeps for it: read when the item starts
// (resume time, rotation, AVI decoding, aspect ratio, frame rate, bookmarks, the saved
// DVD state), the play count and time written then, and where it stopped written after
// every stop.
#include "Lumaro/player/PlayerObject.h"
#include "common/TextEncoders.h"
#include "idl/Lumaro.h"
#include "platform/com/Date.h"
#include "platform/com/MemoryStream.h"

#include <chrono>
#include <ctime>
#include <cwchar>

namespace {

constexpr std::int64_t kUnitsPerSecond = 10'000'000;

// A failed read gives an empty text, so callers cannot tell a missing property from an empty one.
// The parsers below turn both into their default.
Bstr Property(ISearchResultItem* item, const wchar_t* name)
{
    Bstr value;
    if (FAILED(item->GetPropertyStringValue(Bstr(name).Get(), &value)))
        value.Reset();
    return value;
}

// A decimal text; 0.0 when it is not a number.
float DecimalValue(std::wstring_view text)
{
    const std::wstring copy(text);
    wchar_t* end = nullptr;
    // The number may be followed by other text: "2.35:1" gives 2.35. When nothing could be read,
    // end still points at the start, which tells "abc" from a real "0".
    const float value = std::wcstof(copy.c_str(), &end);
    return end != copy.c_str() ? value : 0.0f;
}

// A chapter number in decimal; -1 when the text is none.
long ChapterNumber(std::wstring_view text)
{
    const std::wstring copy(text);
    wchar_t* end = nullptr;
    const long value = std::wcstol(copy.c_str(), &end, 10);
    return end != copy.c_str() ? value : -1;
}

// The names are compared exactly, so "Wide" is not "wide" and falls through to the number parser,
// which gives 0.0. That is also the result for "auto" and for an empty text; a plain number such
// as "2.2" is taken as it is.
float AspectRatioValue(std::wstring_view text)
{
    if (text.empty() || text == L"auto")
        return 0.0f;
    if (text == L"standard")
        return 1.33f;
    if (text == L"wide")
        return 1.78f;
    if (text == L"flat")
        return 1.85f;
    if (text == L"cinemascope")
        return 2.35f;
    return DecimalValue(text);
}

float FrameRateValue(std::wstring_view text)
{
    return text.empty() || text == L"auto" ? 0.0f : DecimalValue(text);
}

// Anything but the two exact words, an empty text included, means automatic.
int AviDecodeValue(std::wstring_view text)
{
    if (text == L"software")
        return adSoft;
    if (text == L"hardware")
        return adHard;
    return adAuto;
}

// A query that fails counts as "not derived".
bool DerivesFrom(ISearchResultItem* item, const wchar_t* upnpClass)
{
    VARIANT_BOOL derived = VARIANT_FALSE;
    return SUCCEEDED(item->IsDerivedFromClass(Bstr(upnpClass).Get(), &derived)) && derived != VARIANT_FALSE;
}

DATE LocalNow()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    SYSTEMTIME time{};
    // The C library counts years from 1900 and months from 0, SYSTEMTIME from year 0 and month 1:
    // March 2024 arrives as 124 and 2 and leaves as 2024 and 3.
    time.wYear = static_cast<WORD>(local.tm_year + 1900);
    time.wMonth = static_cast<WORD>(local.tm_mon + 1);
    time.wDayOfWeek = static_cast<WORD>(local.tm_wday);
    time.wDay = static_cast<WORD>(local.tm_mday);
    time.wHour = static_cast<WORD>(local.tm_hour);
    time.wMinute = static_cast<WORD>(local.tm_min);
    time.wSecond = static_cast<WORD>(local.tm_sec);
    DATE date = 0;
    SystemTimeToVariantTime(&time, &date);
    return date;
}

// With nothing held the caller gets a null pointer and S_OK, so "no item" is not an error.
// Otherwise QueryInterface adds the reference that the caller must release.
HRESULT AddRefItem(IUnknown* held, REFIID riid, void** out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    return held ? held->QueryInterface(riid, out) : S_OK;
}

} // namespace

// Fills the record for the item that MakeCurrent has set. The resume time and the rotation are
// assigned only when their read succeeds; otherwise they keep what ClearCurrentItem left, so that
// call has to come before a new item.
void PlayerObject::ReadCurrentItemData()
{
    // The library calls below deliver messages while they wait, and a disc leaving its
    // drive then clears the current item: the item read stays held.
    const ComPtr<ISearchResultItem> item = currentItem_;
    if (!item)
        return;
    ComPtr<ILumaro> app = App();
    if (!app)
        return;
    itemData_.itemData.Reset();
    if (FAILED(app->GetMediaData(item.Get(), VARIANT_TRUE, itemData_.itemData.GetAddressOf())))
        itemData_.itemData.Reset();
    // Releasing drops only the player's own reference, and others may still hold the object, so it
    // is disconnected first.
    if (itemData_.bookmarks) {
        itemData_.bookmarks->Disconnect();
        itemData_.bookmarks.Reset();
    }
    if (FAILED(app->GetBookmarks(item.Get(), VARIANT_TRUE, itemData_.bookmarks.GetAddressOf())))
        itemData_.bookmarks.Reset();
    // Held as well: a stop delivered while the writes below wait releases the record's.
    const ComPtr<ISearchResultItemData> data = itemData_.itemData;
    if (!data)
        return;

    // Other classes are not asked for a resume time, so their record keeps its default.
    if (DerivesFrom(item.Get(), L"object.item.videoItem")) {
        LONG seconds = 0;
        if (SUCCEEDED(data->GetPropertyDurationValue(Bstr(L"upnp:lmrresumetime").Get(), &seconds)))
            itemData_.resumeSeconds = seconds;
    }
    itemData_.aspectRatio = AspectRatioValue(Property(data.Get(), L"upnp:lmraspectratio").view());
    itemData_.frameRate = FrameRateValue(Property(data.Get(), L"upnp:lmrframerate").view());
    itemData_.aviDecode = AviDecodeValue(Property(data.Get(), L"upnp:lmravidecode").view());
    LONG rotation = 0;
    if (SUCCEEDED(data->GetPropertyLongValue(Bstr(L"upnp:lmrrotation").Get(), &rotation)))
        itemData_.rotation = rotation;

    // The saved state comes as Base64 text and becomes a memory stream, which GetSavedDvdState
    // hands out. StoreStopPosition writes the property of the same name.
    const Bstr dvdState = Property(data.Get(), L"upnp:lmrdvdstate");
    std::vector<BYTE> bytes;
    itemData_.dvdState.Reset();
    // The decoder skips what is not Base64: a text that gives no bytes is ignored.
    if (!dvdState.empty() && Base64Decode(dvdState.view(), bytes) && !bytes.empty())
        MemoryStream::Create(std::move(bytes), itemData_.dvdState.GetAddressOf());

    // These writes come after all reads, so the values above are those from before this start.
    data->SetDateData(Bstr(L"upnp:lmrplaytime").Get(), LocalNow());
    data->SetLongData(Bstr(L"upnp:lmrplaycount").Get(), 1, VARIANT_TRUE);
}

// Must run before ClearCurrentItem, which drops the item data written to here. A DVD keeps its
// state stream; everything else keeps a time.
void PlayerObject::StoreStopPosition(std::int64_t position, IStream* dvdState)
{
    ISearchResultItemData* data = itemData_.itemData.Get();
    if (data == nullptr)
        return;
    if (engine_.MediaKind() == playermodeDVD) {
        if (dvdState != nullptr)
            data->SetStreamData(Bstr(L"upnp:lmrdvdstate").Get(), dvdState);
    } else if (position != 0) {
        // The fraction is cut off: 615,000,000 units are stored as 61 seconds. Position 0 never
        // gets here, so an earlier resume time survives it, while 5,000,000 does and stores 0.
        data->SetDurationData(Bstr(L"upnp:lmrresumetime").Get(), static_cast<LONG>(position / kUnitsPerSecond));
    }
}

void PlayerObject::ClearCurrentItem()
{
    currentItem_.Reset();
    currentAviDecode_ = -1;
    subItem_.Reset();
    // This has to precede the next line, which replaces the record and with it the pointer to the
    // bookmarks.
    if (itemData_.bookmarks)
        itemData_.bookmarks->Disconnect();
    itemData_ = CurrentItemData{};
    resource_.clear();
    subItemList_.Reset();
}

// Sets only the item, its decoding choice and its resource. The item data and the disc parts of
// the previous item stay, so callers run ClearCurrentItem first. The item must not be null.
void PlayerObject::MakeCurrent(ISearchResultItem* item, int aviDecode)
{
    currentItem_ = item;
    currentAviDecode_ = aviDecode;
    resource_ = std::wstring(Property(item, L"res").view());
}

// The caller receives the held stream itself with one more reference, not a copy, so its read
// position is shared.
bool PlayerObject::GetSavedDvdState(IStream** state)
{
    if (state == nullptr || !itemData_.dvdState)
        return false;
    *state = itemData_.dvdState.Get();
    (*state)->AddRef();
    return true;
}

void PlayerObject::MakeDiscPartCurrent(int, int chapter)
{
    // The chapter's part is the last one that names it; without one no part plays.
    int found = -1;
    LONG count = 0;
    if (subItemList_)
        subItemList_->get_Count(&count);
    // The loop does not stop at a match: with parts for chapters 1, 3 and 3, chapter 3 selects
    // index 2.
    for (LONG index = 0; index < count; ++index) {
        ComPtr<ISearchResultItem> part;
        if (SUCCEEDED(subItemList_->get_Item(index, part.GetAddressOf())) && part
            && ChapterNumber(Property(part.Get(), L"upnp:lmrdvdChapter").view()) == chapter)
            found = static_cast<int>(index);
    }
    MakeDiscPartCurrentAt(found);
}

std::wstring PlayerObject::DiscPartResource(int index)
{
    ComPtr<ISearchResultItem> part;
    if (!subItemList_ || FAILED(subItemList_->get_Item(index, part.GetAddressOf())) || !part)
        return {};
    return std::wstring(Property(part.Get(), L"res").view());
}

std::wstring PlayerObject::PlayingPartResource()
{
    return subItem_ ? std::wstring(Property(subItem_.Get(), L"res").view()) : std::wstring();
}

void PlayerObject::MakeDiscPartCurrentAt(int index)
{
    // The old part goes first, so without a list, or when the lookup fails, no part is current.
    subItem_.Reset();
    if (subItemList_ && FAILED(subItemList_->get_Item(index, subItem_.GetAddressOf())))
        subItem_.Reset();
}

HRESULT PlayerObject::get_res(BSTR* res)
{
    return CopyTextOrNull(resource_, res);
}

HRESULT PlayerObject::GetMediaItem(ISearchResultItem** item)
{
    // A null pointer is accepted here, unlike in the getters below, which answer E_POINTER.
    if (item == nullptr)
        return S_OK;
    return AddRefItem(currentItem_.Get(), ISearchResultItem::Iid, reinterpret_cast<void**>(item));
}

HRESULT PlayerObject::GetMediaItemAVIDecode(LONG* aviDecode)
{
    if (aviDecode == nullptr)
        return E_POINTER;
    *aviDecode = currentAviDecode_;
    return S_OK;
}

HRESULT PlayerObject::GetMediaItemData(ISearchResultItemData** data)
{
    return AddRefItem(itemData_.itemData.Get(), ISearchResultItemData::Iid, reinterpret_cast<void**>(data));
}

HRESULT PlayerObject::GetSubMediaItem(ISearchResultItem** item)
{
    return AddRefItem(subItem_.Get(), ISearchResultItem::Iid, reinterpret_cast<void**>(item));
}

HRESULT PlayerObject::GetSubMediaItemList(IDispatch** list)
{
    // The cast picks one interface base for the conversion to IUnknown; a null list stays null.
    return AddRefItem(static_cast<ISearchResult*>(subItemList_.Get()), IDispatch::Iid, reinterpret_cast<void**>(list));
}

HRESULT PlayerObject::GetLastBookmark(BSTR* name)
{
    // The name lives outside the item record, so ClearCurrentItem does not erase it.
    return CopyTextOrNull(lastBookmark_, name);
}
