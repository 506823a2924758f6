/*
 * Reads a URL with libcurl's parser and reports its host and how it was written. ParseUrlHost gets
 * the host and user from a parsed handle, but looks for a percent sign in the original text.
 * Owning pointers free the handle and each string on every return.
 */
#include "common/http/UrlHost.h"

#include "platform/text/Utf.h"

#include <curl/curl.h>

#include <memory>

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

using CurlText = std::unique_ptr<char, CurlTextDeleter>;

CurlText GetPart(CURLU* url, CURLUPart part)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK)
        return nullptr;
    return CurlText(text);
}

// The authority of "scheme://authority/..." after any user part, as written.
std::wstring_view WrittenHostPort(std::wstring_view url)
{
    const std::size_t start = url.find(L"://");
    if (start == std::wstring_view::npos)
        return {};
    std::wstring_view authority = url.substr(start + 3);
    authority = authority.substr(0, authority.find_first_of(L"/?#"));
    if (const std::size_t at = authority.rfind(L'@'); at != std::wstring_view::npos)
        authority.remove_prefix(at + 1);
    return authority;
}

} // namespace

bool ParseUrlHost(std::wstring_view url, UrlHostParts& parts)
{
    parts = {};
    const std::string url8 = WideToUtf8(url);
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    // The flag admits schemes libcurl cannot transfer, since only the parts are wanted here.
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url8.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return false;
    const CurlText host = GetPart(handle.get(), CURLUPART_HOST);
    if (!host || *host == '\0')
        return false;
    parts.host = Utf8ToWide(host.get());
    parts.hasUserInfo = GetPart(handle.get(), CURLUPART_USER) != nullptr;
    parts.hostEscaped = WrittenHostPort(url).find(L'%') != std::wstring_view::npos;
    return true;
}
