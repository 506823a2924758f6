#pragma once
// The faces through which page-script objects read the manager's live result lists.
// Every operation runs on the UI thread. A position outside the list leaves the
// outputs untouched and answers S_OK.
//
// IResultList: a browse, an items query or a remote playlist query. GetProperty gives
// the class for "upnp:class" with no attribute, else the element value. GetItem gives
// a deep copy of the object and where it came from (the answering server's client, or
// the object attached to the result), each optional. IsBusy is non-zero while results
// may still come.
//
// ISortedResultList: a search (or a web-service result list), with the total of the
// servers' matches and the sort keys of each entry.
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

#include <memory>

class MediaObject;

struct IResultList : IUnknown {
    static constexpr GUID Iid = MakeGuid("4262CC71-F124-4B96-8C47-5B0B6856CFA3");

    virtual HRESULT SetListener(IUnknown* listener) = 0;
    virtual LONG GetCount() = 0;
    virtual HRESULT GetTitle(LONG position, BSTR* title) = 0;
    virtual HRESULT GetProperty(LONG position, const wchar_t* property, const wchar_t* attribute, BSTR* value) = 0;
    virtual HRESULT GetItem(LONG position, std::unique_ptr<MediaObject>* copy, IUnknown** origin) = 0;
    virtual HRESULT Refresh(IUnknown* service) = 0;
    virtual HRESULT Cancel() = 0;
    virtual LONG IsBusy() = 0;
};

struct ISortedResultList : IUnknown {
    static constexpr GUID Iid = MakeGuid("39AB5FA4-AF28-4D91-810F-BD4C797B9F7A");

    virtual HRESULT SetListener(IUnknown* listener) = 0;
    virtual LONG GetCount() = 0;
    virtual LONG GetTotalMatches() = 0;
    virtual HRESULT GetTitle(LONG position, BSTR* title) = 0;
    virtual HRESULT GetSortKey(LONG position, LONG keyIndex, BSTR* key) = 0;
    virtual HRESULT GetProperty(LONG position, const wchar_t* property, const wchar_t* attribute, BSTR* value) = 0;
    virtual HRESULT GetItem(LONG position, std::unique_ptr<MediaObject>* copy, IUnknown** origin) = 0;
    virtual HRESULT Refresh(IUnknown* service) = 0;
    virtual HRESULT Cancel() = 0;
    virtual LONG IsBusy() = 0;
};
