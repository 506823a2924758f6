#pragma once
// Fetches a remote page or script file for a navigation: only from a host the engine
// trusts, with the navigation's parameter bag as the POSTed query text, the interface
// language and the renderer name as request headers. The job the download serves (a
// page creation, a picture download) can stop it: a request stopped before its answer
// came fails with E_ABORT.
#include "common/http/HttpCallbacks.h"
#include "idl/LumaroPropertyBag.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/com/Variant.h"

#include <string>

class OsdEngine;

class PageDownloader {
public:
    // The request names the engine's interface language; cancel (none for a download
    // that nothing stops) is asked while the request waits.
    PageDownloader(OsdEngine& engine, ILumaroPropertyBag* bag, CancelCheck* cancel = nullptr);

    // The engine's trusted-host test.
    bool IsTrustedHost(const wchar_t* url) const;
    // Downloads the URL; withQuery POSTs the bag's named properties as "name=value"
    // pairs joined by "&", fails with the conversion's result when the last named
    // property has no text form. A URL whose host is not trusted fails with
    // kUntrustedHost before any request; redirects are followed only to trusted hosts,
    // and one to any other host fails the download.
    HRESULT Request(const wchar_t* url, bool withQuery, IStream** stream);
    // The query text of the bag.
    HRESULT BuildQuery(std::string& query) const;

    Variant param1;
    Variant param2;
    // The interface language named in the request.
    std::wstring language;

private:
    OsdEngine& engine_;
    ComPtr<ILumaroPropertyBag> bag_;
    CancelCheck* cancel_;
};
