#pragma once
// The builder of the photo-sharing service's calls: the parameters of one call (reset for
// every call), the signed-in user's token and the frob of the last login URL. Signing
// sorts the parameters by name (byte-wise) and hashes the shared secret followed by
// every name and value; the URL then lists them in that order, each value
// percent-escaped from UTF-8 (ASCII letters, digits and "$*+-./:;=?@_" stay).
//
// The object has no lock of its own: its owner serialises every use. The token lives in
// memory only and, like the secret, never reaches the log.
#include <string>
#include <string_view>
#include <vector>

struct FlickrParam {
    std::string name;
    std::string value;
};

class FlickrRequest {
public:
    FlickrRequest();

    // Only "api_key", then "auth_token" when withUser is set and a token is held.
    void AddAuthParams(bool withUser);
    // Empties the parameters (the plain web-service URLs carry no key).
    void ClearParams() { params_.clear(); }
    // A null text counts as empty.
    void AddParam(const wchar_t* name, const wchar_t* value);
    // An empty or null token signs the user out and forgets the frob.
    void SetAuthToken(const wchar_t* token);
    bool HasAuthToken() const { return !authToken_.empty(); }
    const std::string& Frob() const { return frob_; }
    const std::vector<FlickrParam>& Params() const { return params_; }

    // Sorts the parameters and gives the signature; false when the digest fails.
    bool Sign(std::string& signature);
    // The prefix and "name=escaped value" pairs joined by "&".
    std::wstring BuildQuery(std::string_view prefix) const;
    // Signs and builds on the endpoint, with "&api_sig=" when asked; url is left
    // unchanged on failure.
    bool BuildSignedUrl(std::string_view endpoint, bool appendSignature, std::wstring& url);
    bool BuildRestUrl(bool appendSignature, std::wstring& url);
    // Adds "perms" and "frob", keeps the frob and signs a login URL; handed out through
    // the maker's redirect page when one is set.
    bool MakeLoginUrl(const wchar_t* perms, const wchar_t* frob, std::wstring& url);
    // The root as prefix, the parameters as added; no key, no signature.
    std::wstring BuildPlainUrl(const wchar_t* root) const;

private:
    std::vector<FlickrParam> params_;
    std::string frob_;
    std::string authToken_;
};
