#pragma once
// The sign-in token of the internet radio directory: MD5 of the partner prefix, the
// ten-digit seconds and the partner suffix, then "-", the digits and "-0". The partner
// texts are machine settings ("Live365PartnerPrefix", "Live365PartnerSuffix", empty by
// default); they never reach the log.
#include <string>

namespace Live365Token {

inline constexpr wchar_t kPrefixSetting[] = L"Live365PartnerPrefix";
inline constexpr wchar_t kSuffixSetting[] = L"Live365PartnerSuffix";

// The seconds: the local clock (not converted to Universal Time) one year ahead, since
// 1 January 1970.
long long Seconds();
// The token for those seconds; the hexadecimal part is empty when hashing fails.
std::wstring Make(long long seconds);

}
