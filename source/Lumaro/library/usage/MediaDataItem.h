#pragma once
// The media-data record of one piece of media ("object.item.mediadata" in the library's
// "Media Data" container, named by its media id), as GetMediaData hands it to a page: a
// result item over the record that the servers keep merged, or over a fresh record in
// memory. Each setter changes the record in memory, stamps the element with the local
// time ("timestamp") and writes it to the program's own library at once: an update of
// the stored record (not awaited), or, when there is none yet, a create that the call
// waits for with the UI thread's messages running, so that the next write finds it.
// Media without a media id (CD tracks and the like) keep their record in memory only.
// UI thread only.
#include "Lumaro/library/items/ResultItem.h"
#include "idl/UsageObjects.h"

#include <string>

class MediaDataItem final : public ResultItem<ISearchResultItemData, SearchResultItemDataDispatch> {
public:
    // A new item without a record, held by owner; null when it cannot be made.
    static ComPtr<MediaDataItem> Create(AppObject* owner);

    // The merged record of the item's media (noCancel: the wait gives up after 5 s and
    // the user can't cancel it), or a fresh one when no server has one. The media id's
    // failure; E_ABORT when the wait was cancelled or timed out.
    HRESULT Load(ISearchResultItem* item, bool noCancel);
    // A fresh record in memory: class, the media id as title and "upnp:lmrmediaid", and
    // "upnp:lmrmediatype" audio, video or picture by the item's class (none otherwise).
    HRESULT FromMediaItem(ISearchResultItem* item);
    // Sets the first element of that name in memory (add: value plus its current
    // number) or appends it, stamped with the local time, which *timestamp receives.
    HRESULT UpdateLocal(const std::wstring& property, const std::wstring& text, LONG value, bool add,
                        std::wstring* timestamp);
    // UpdateLocal, then the write to the own library described above.
    HRESULT Commit(const std::wstring& property, const std::wstring& text, LONG value, bool add);

    // ISearchResultItemData: a null property name gives E_INVALIDARG.
    HRESULT SetLongData(BSTR bstrProperty, LONG lValue, VARIANT_BOOL fAdd) override;
    HRESULT SetDateData(BSTR bstrProperty, DATE dt) override;
    HRESULT SetDurationData(BSTR bstrProperty, LONG lSecond) override;
    HRESULT SetStringData(BSTR bstrProperty, BSTR bstrValue) override;
    // The stream's bytes from its start, in Base64; E_INVALIDARG for a null stream.
    HRESULT SetStreamData(BSTR bstrProperty, IStream* pStream) override;

private:
    HRESULT WriteStored(const MediaObject& stored, const std::wstring& property, const std::wstring& text, LONG value,
                        bool add, const std::wstring& timestamp);
    HRESULT CreateStored();

    std::wstring mediaId_;
};
