#pragma once
// The raw answer to a failed SOAP control request: "500 Internal" with the length of the
// fault envelope, then the envelope naming the UPnP error code and text. No XML
// declaration and no Content-Type; the answer ends the response.
#include <string>
#include <string_view>

inline constexpr int SoapInvalidAction = 401;
inline constexpr int SoapActionFailed = 501;
inline constexpr int SoapOutOfMemory = 603;

std::string SoapFaultAnswer(int code, std::string_view text);
