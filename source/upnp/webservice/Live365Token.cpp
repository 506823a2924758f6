/*
 * Hashes partner prefix, zero-padded seconds and suffix with MD5, then repeats the same digits in
 * clear after the digest, so both parts of the token must come from one value.
 */
#include "upnp/webservice/Live365Token.h"

#include "common/Settings.h"
#include "common/TextEncoders.h"
#include "platform/crypto/Md5.h"

#include <cstdio>
#include <ctime>

namespace {

constexpr std::size_t kMaxPartnerCharacters = 64;

std::string PartnerText(const wchar_t* setting)
{
    std::string text;
    WideToUtf8(Settings::GetMachineString(setting, kMaxPartnerCharacters).c_str(), text);
    return text;
}

}

long long Live365Token::Seconds()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The year adds 365 * 86400 = 31,536,000 seconds; a zone one hour ahead of UTC adds another
    // 3600.
    return static_cast<long long>(now) + local.tm_gmtoff + 365LL * 86400;
}

std::wstring Live365Token::Make(long long seconds)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%010lld", seconds);
    const std::string hashed = PartnerText(kPrefixSetting) + digits + PartnerText(kSuffixSetting);
    std::string hex;
    Md5HexDigest(hashed.data(), hashed.size(), hex);
    const std::string token = hex + "-" + digits + "-0";
    return std::wstring(token.begin(), token.end());
}
