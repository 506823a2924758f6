/*
 * Compares the stored class of a played item with what playback found and rewrites it when the
 * kind is wrong. The checks run first and end in S_FALSE without touching the item; only then are
 * the property changes started, made and committed.
 */
#include "Lumaro/player/ItemClassCorrection.h"

#include "idl/ItemSource.h"
#include "medialib/didl/MediaObject.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"

#include <string_view>

namespace {

// The length of "object.item.videoItem" and of "object.item.audioItem". Comparing only this much
// keeps a more specific class: "object.item.audioItem.musicTrack" stays when no video was found,
// but becomes "object.item.videoItem" when there was one.
constexpr std::size_t kComparedClassLength = 21;

} // namespace

HRESULT CorrectPlayedClass(ISearchResultItem* item, bool hasVideo)
{
    if (item == nullptr)
        return E_INVALIDARG;
    ComPtr<IItemSource> source;
    if (FAILED(item->QueryInterface(IItemSource::Iid, reinterpret_cast<void**>(source.GetAddressOf()))))
        return S_FALSE;
    // Only the program's own library learns from what played; another server's item
    // stays as its server describes it.
    MediaObject* object = nullptr;
    VARIANT_BOOL local = VARIANT_FALSE;
    if (FAILED(source->GetObject(&object, nullptr)) || object == nullptr || FAILED(item->IsLocal(&local))
        || local == VARIANT_FALSE)
        return S_FALSE;
    const std::wstring_view found = hasVideo ? L"object.item.videoItem" : L"object.item.audioItem";
    const std::wstring& present = object->upnpClass.GetText();
    if (std::wstring_view(present).substr(0, kComparedClassLength) == found.substr(0, kComparedClassLength))
        return S_FALSE;
    // Each step runs only if the one before it succeeded, so a failed change is never committed,
    // and the first failure is returned.
    HRESULT hr = item->StartPropertyChanges();
    if (SUCCEEDED(hr))
        hr = item->ChangePropertyStringValue(Bstr(L"upnp:class").Get(), Bstr(found).Get());
    if (SUCCEEDED(hr))
        hr = item->CommitPropertyChanges();
    return hr;
}
