/*
 * Builds service URLs from one parameter list that is restarted for each call. A caller resets the
 * list, adds its parameters and then builds; a signed build sorts the list and hashes it before
 * the query is written from it, so the digest and the URL follow the same order. The token and the
 * last frob outlive a reset.
 */
#include "Lumaro/library/online/FlickrRequest.h"

#include "Lumaro/library/online/PhotoServiceSettings.h"
#include "common/TextEncoders.h"
#include "platform/crypto/Md5.h"
#include "platform/text/Utf.h"

#include <algorithm>

namespace {

std::string Utf8(const wchar_t* text)
{
    std::string bytes;
    if (text)
        WideToUtf8(text, bytes);
    return bytes;
}

}

FlickrRequest::FlickrRequest()
{
    AddAuthParams(false);
}

void FlickrRequest::AddAuthParams(bool withUser)
{
    params_.clear();
    params_.push_back({"api_key", PhotoServiceSettings::Read(PhotoServiceSettings::kApiKey)});
    // Asking for the user without a held token is no error; the list then holds the key alone.
    if (withUser && !authToken_.empty())
        params_.push_back({"auth_token", authToken_});
}

void FlickrRequest::AddParam(const wchar_t* name, const wchar_t* value)
{
    params_.push_back({Utf8(name), Utf8(value)});
}

void FlickrRequest::SetAuthToken(const wchar_t* token)
{
    authToken_ = Utf8(token);
    if (authToken_.empty())
        frob_.clear();
}

bool FlickrRequest::Sign(std::string& signature)
{
    // std::string compares its bytes as unsigned, which is the byte order the signature asks for.
    std::sort(params_.begin(), params_.end(),
              [](const FlickrParam& a, const FlickrParam& b) { return a.name < b.name; });
    std::string text = PhotoServiceSettings::Read(PhotoServiceSettings::kSharedSecret);
    // Names and raw, unescaped values follow each other without separators: secret S with
    // perms=read and api_key=K hashes "Sapi_keyKpermsread".
    for (const FlickrParam& param : params_)
        text += param.name + param.value;
    return Md5HexDigest(text.data(), text.size(), signature);
}

std::wstring FlickrRequest::BuildQuery(std::string_view prefix) const
{
    std::string text(prefix);
    bool first = true;
    for (const FlickrParam& param : params_) {
        std::string escaped;
        if (FAILED(UrlEncode(param.value, escaped)))
            continue;
        if (!first)
            text += '&';
        // Cleared only once a pair is really written, so a pair skipped at the start leaves no
        // stray "&" behind the prefix.
        first = false;
        text += param.name + "=" + escaped;
    }
    return Utf8ToWide(std::string_view(text));
}

bool FlickrRequest::BuildSignedUrl(std::string_view endpoint, bool appendSignature, std::wstring& url)
{
    std::string signature;
    // Sign has to come before BuildQuery because it sorts params_, which the query then lists as
    // they stand. It runs even when the signature is not appended, so a failed digest fails both
    // kinds of URL.
    if (!Sign(signature))
        return false;
    std::wstring built = BuildQuery(endpoint);
    if (appendSignature)
        built += L"&api_sig=" + Utf8ToWide(std::string_view(signature));
    url = std::move(built);
    return true;
}

bool FlickrRequest::BuildRestUrl(bool appendSignature, std::wstring& url)
{
    const std::string endpoint =
        PhotoServiceSettings::Read(PhotoServiceSettings::kRestBaseUrl, PhotoServiceSettings::kDefaultRestBaseUrl)
        + PhotoServiceSettings::kRestPath;
    return BuildSignedUrl(endpoint, appendSignature, url);
}

bool FlickrRequest::MakeLoginUrl(const wchar_t* perms, const wchar_t* frob, std::wstring& url)
{
    AddParam(L"perms", perms);
    AddParam(L"frob", frob);
    // Kept before the build, so Frob() gives the last one asked for even when no URL comes out.
    frob_ = Utf8(frob);
    const std::string endpoint =
        PhotoServiceSettings::Read(PhotoServiceSettings::kLoginBaseUrl, PhotoServiceSettings::kDefaultLoginBaseUrl)
        + PhotoServiceSettings::kLoginPath;
    std::wstring loginUrl;
    if (!BuildSignedUrl(endpoint, true, loginUrl))
        return false;
    const std::string redirect = PhotoServiceSettings::Read(PhotoServiceSettings::kLoginRedirectBaseUrl);
    if (redirect.empty()) {
        url = std::move(loginUrl);
        return true;
    }
    // The login URL becomes the tail of the redirect address. Escaping turns its "&" into "%26",
    // so that its parameters are not taken for those of the outer URL.
    if (FAILED(UrlEncode(loginUrl)))
        return false;
    url = Utf8ToWide(std::string_view(redirect + PhotoServiceSettings::kLoginRedirectPath)) + loginUrl;
    return true;
}

std::wstring FlickrRequest::BuildPlainUrl(const wchar_t* root) const
{
    return BuildQuery(Utf8(root));
}
