/*
 * Builds the POST text from a navigation's property bag and sends the request for a remote file.
 * Request tests the host before anything else, lets BuildQuery turn the bag into text when asked,
 * and passes the trust test on so that redirects go through it too. A failure in any step is
 * returned before the download starts.
 */
#include "Lumaro/ui/pages/PageDownloader.h"

#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/PageSourceErrors.h"
#include "common/TextEncoders.h"
#include "common/http/HttpClient.h"
#include "platform/com/Bstr.h"

namespace {

// Lets a download follow only redirects to hosts the engine trusts.
class TrustedRedirects final : public RedirectCheck {
public:
    explicit TrustedRedirects(const OsdEngine& engine) : engine_(engine) {}
    BOOL MayFollow(const wchar_t* url) override { return engine_.IsTrustedHost(url); }

private:
    const OsdEngine& engine_;
};

} // namespace

// The language comes from the engine parameter, not from engine_: language is declared first, so
// engine_ is not yet bound when it is initialised.
PageDownloader::PageDownloader(OsdEngine& engine, ILumaroPropertyBag* bag, CancelCheck* cancel)
        : language(engine.Resources().LanguageName()),
          engine_(engine),
          bag_(bag),
          cancel_(cancel)
{}

bool PageDownloader::IsTrustedHost(const wchar_t* url) const
{
    return engine_.IsTrustedHost(url);
}

HRESULT PageDownloader::BuildQuery(std::string& query) const
{
    query.clear();
    if (!bag_)
        return S_OK;
    LONG count = 0;
    bag_->Count(&count);
    // Each property with a name overwrites this result, so a failed conversion is forgotten once a
    // later one succeeds; only the last one's result reaches the caller.
    HRESULT last = S_OK;
    for (LONG index = 0; index < count; ++index) {
        Bstr name;
        if (FAILED(bag_->GetPropertyName(index, &name)) || !name.Get() || !*name.Get())
            continue;
        Variant value;
        Variant text;
        last = bag_->GetProperty(index, &value);
        if (SUCCEEDED(last))
            last = VariantChangeType(&text, &value, 0, VT_BSTR);
        if (FAILED(last))
            continue;
        // Testing the text rather than the index keeps skipped properties from leaving a stray
        // separator: a=1, an unconvertible b and c=3 give "a=1&c=3".
        if (!query.empty())
            query += '&';
        if (FAILED(last = UrlEscapeUtf8(query, BstrView(name.Get()))))
            return last;
        query += '=';
        if (FAILED(last = UrlEscapeUtf8(query, BstrView(text.bstrVal))))
            return last;
    }
    return last;
}

HRESULT PageDownloader::Request(const wchar_t* url, bool withQuery, IStream** stream)
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    // Every remote file (a page, a script, a picture, a sound) may come only from a
    // trusted host.
    if (!IsTrustedHost(url))
        return kUntrustedHost;
    const LONG mode = engine_.Frame().DisplayMode();
    const wchar_t* renderer = mode == osmXcard ? L"Xcard" : mode == osmVMR9 ? L"VMR9" : L"Overlay";
    std::string query;
    if (withQuery) {
        if (HRESULT hr = BuildQuery(query); FAILED(hr))
            return hr;
    }
    // An empty bag, or a request without query, passes null data and size 0.
    const auto* data = query.empty() ? nullptr : reinterpret_cast<const BYTE*>(query.data());
    // Redirects must stay on trusted hosts too.
    TrustedRedirects trusted(engine_);
    return HttpGetStream(url, false, data, static_cast<DWORD>(query.size()), language.c_str(), renderer, cancel_,
                         nullptr, stream, nullptr, nullptr, &trusted);
}
