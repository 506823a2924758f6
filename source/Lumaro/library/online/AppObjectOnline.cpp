// The application object's online-source methods: web-service parsing infos, cached
// feeds, the photo service's signed URLs and photo uploads.
#include "Lumaro/library/AppObject.h"

#include "Lumaro/library/online/FlickrUploadList.h"
#include "medialib/store/ImageCache.h"
#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"
#include "platform/text/Utf.h"

namespace {

// One minute in 100-nanosecond units.
constexpr std::int64_t kFileTimeMinute = 600000000;

// Adds every property with a name whose value becomes a text, in bag order.
void AddBagParams(ILumaroPropertyBag* bag, FlickrRequest& request)
{
    LONG count = 0;
    // A null bag adds nothing, so the call goes on with the parameters it already has.
    if (!bag || FAILED(bag->Count(&count)))
        return;
    for (LONG at = 0; at < count; ++at) {
        Bstr name;
        Variant value;
        Variant text;
        // A property is skipped at the first step that fails, so one without a name or a text form
        // costs only itself and not the rest of the bag.
        if (FAILED(bag->GetPropertyName(at, &name)) || name.view().empty() || FAILED(bag->GetProperty(at, &value))
            || FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)))
            continue;
        request.AddParam(name.Get(), text.bstrVal ? text.bstrVal : L"");
    }
}

// Turns a builder's outcome into the method's result. A build that failed answers S_OK and leaves
// *out as the caller had it, so the string and not the HRESULT tells whether there is a URL.
HRESULT HandOut(bool built, const std::wstring& url, BSTR* out)
{
    if (!out)
        return E_POINTER;
    return built ? Bstr(url).CopyTo(out) : S_OK;
}

}

HRESULT AppObject::CreateWebServiceParserInfo(ILumaroWebServiceResultParsingInfo** ppinfo)
{
    if (!ppinfo)
        return E_POINTER;
    *ppinfo = nullptr;
    if (!manager_)
        return E_UNEXPECTED;
    // The manager hands out a plain IUnknown. The query gives the caller a reference of its own,
    // and info drops the first one on return.
    ComPtr<IUnknown> info;
    const HRESULT hr = manager_->CreateWebServiceParserInfo(info.GetAddressOf());
    if (FAILED(hr))
        return hr;
    return info->QueryInterface(ILumaroWebServiceResultParsingInfo::Iid, reinterpret_cast<void**>(ppinfo));
}

HRESULT AppObject::SetCachedFeedTTL(BSTR bstrUrl, LONG lTTL)
{
    // lTTL counts minutes: 5 becomes 3,000,000,000 units, more than a signed 32-bit value holds,
    // hence the 64-bit product. Without a cache for this thread, or with a null URL, the call does
    // nothing and still succeeds.
    if (ImageCache* cache = ImageCache::ForCurrentThread(); cache && bstrUrl)
        cache->SetEntryLifetime(bstrUrl, static_cast<std::int64_t>(lTTL) * kFileTimeMinute);
    return S_OK;
}

HRESULT AppObject::SetFlickrAuthToken(BSTR bstrAuthToken)
{
    // flickr_ and webServiceUrls_ have no lock of their own; the methods here take onlineLock_
    // before they touch either.
    std::lock_guard hold(onlineLock_);
    flickr_.SetAuthToken(bstrAuthToken);
    return S_OK;
}

HRESULT AppObject::IsLoggedinFlickr(VARIANT_BOOL* pf)
{
    if (!pf)
        return E_POINTER;
    std::lock_guard hold(onlineLock_);
    *pf = flickr_.HasAuthToken() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT AppObject::GetFlickrFrob(BSTR* pbstrFrob)
{
    if (!pbstrFrob)
        return E_POINTER;
    std::lock_guard hold(onlineLock_);
    *pbstrFrob = nullptr;
    // No frob is held before a login URL was asked for or after signing out; the caller then gets
    // a null string with S_OK.
    if (flickr_.Frob().empty())
        return S_OK;
    return Bstr(Utf8ToWide(std::string_view(flickr_.Frob()))).CopyTo(pbstrFrob);
}

HRESULT AppObject::GetFlickrUrl(BSTR bstrMethod, ILumaroPropertyBag* pbagparam, VARIANT_BOOL fUserAuth, BSTR* pbstrUrl)
{
    // The reset, the added parameters and the build stay under one hold of the lock. They share
    // one parameter list, and a call let in between would mix its parameters into this URL.
    std::lock_guard hold(onlineLock_);
    // fUserAuth works twice: here it lets a held token in, and below it has the signature
    // appended.
    flickr_.AddAuthParams(fUserAuth != VARIANT_FALSE);
    flickr_.AddParam(L"method", bstrMethod);
    AddBagParams(pbagparam, flickr_);
    std::wstring url;
    return HandOut(flickr_.BuildRestUrl(fUserAuth != VARIANT_FALSE, url), url, pbstrUrl);
}

HRESULT AppObject::GetFlickrLoginUrl(BSTR bstrPerm, BSTR bstrFrob, BSTR* pbstrUrl)
{
    std::lock_guard hold(onlineLock_);
    // The login URL carries no user token, even when one is held; MakeLoginUrl adds the permission
    // and the frob itself.
    flickr_.AddAuthParams(false);
    std::wstring url;
    return HandOut(flickr_.MakeLoginUrl(bstrPerm, bstrFrob, url), url, pbstrUrl);
}

HRESULT AppObject::GetWebServiceUrl(BSTR bstrRoot, ILumaroPropertyBag* pbagparam, BSTR* pbstrUrl)
{
    if (!pbstrUrl)
        return E_POINTER;
    std::lock_guard hold(onlineLock_);
    // Emptied first because the builder's constructor puts the photo service's key into its list,
    // and that key must not go out to other web services.
    webServiceUrls_.ClearParams();
    AddBagParams(pbagparam, webServiceUrls_);
    return Bstr(webServiceUrls_.BuildPlainUrl(bstrRoot)).CopyTo(pbstrUrl);
}

HRESULT AppObject::UploadPictureToFlickr(BSTR bstrPath, float size, BSTR bstrTitle, BSTR bstrDesc, BSTR bstrTags,
                                         VARIANT_BOOL fPublic, VARIANT_BOOL fFriend, VARIANT_BOOL fFamily,
                                         VARIANT_BOOL fResize, LONG width, LONG height)
{
    FlickrUpload upload;
    upload.path = BstrView(bstrPath);
    upload.title = BstrView(bstrTitle);
    upload.description = BstrView(bstrDesc);
    upload.tags = BstrView(bstrTags);
    upload.isPublic = fPublic != VARIANT_FALSE;
    upload.isFriend = fFriend != VARIANT_FALSE;
    upload.isFamily = fFamily != VARIANT_FALSE;
    upload.resize = fResize != VARIANT_FALSE;
    upload.width = static_cast<unsigned>(width);
    upload.height = static_cast<unsigned>(height);
    upload.size = size;
    // S_OK says that the record was handed to the uploader, not that the picture has arrived.
    uploader_.Add(std::move(upload));
    return S_OK;
}

HRESULT AppObject::GetFlickrUploadList(ILumaroFlickrUploadList** ppList)
{
    return FlickrUploadList::Create(this, ppList);
}
