#include "platform/crypto/PasswordHash.h"

#include "platform/text/Utf.h"

#include <sodium.h>

#include <algorithm>

namespace {

// Wipes the UTF-8 copy of a password when it goes out of scope.
struct PlainPassword {
    explicit PlainPassword(std::wstring_view password) : text(WideToUtf8(password)) {}
    ~PlainPassword() { sodium_memzero(text.data(), text.size()); }
    std::string text;
};

} // namespace

bool HashPassword(std::wstring_view password, std::wstring& hash)
{
    if (sodium_init() < 0)
        return false;
    const PlainPassword plain(password);
    char text[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(text, plain.text.data(), plain.text.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        return false;
    hash = Utf8ToWide(text);
    return true;
}

bool PasswordMatchesHash(std::wstring_view password, std::wstring_view hash)
{
    // The hash text is ASCII; anything else or anything longer is no hash of ours.
    if (hash.size() >= crypto_pwhash_STRBYTES
        || std::any_of(hash.begin(), hash.end(), [](wchar_t c) { return c <= 0 || c > 0x7F; }))
        return false;
    if (sodium_init() < 0)
        return false;
    const std::string text = WideToUtf8(hash);
    const PlainPassword plain(password);
    return crypto_pwhash_str_verify(text.c_str(), plain.text.data(), plain.text.size()) == 0;
}
