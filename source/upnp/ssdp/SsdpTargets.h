#pragma once
// The six notification targets of the media server device, in kind order, and the
// SSDP messages it sends for them. The messages are filled exactly as peers expect
// them, byte for byte; addresses are in network byte order and printed as dotted
// text, ports in host byte order.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct SsdpTarget {
    // 1 to 6.
    int kind;
    // The NT; empty for the device's own uuid text ("uuid:" + UDN).
    std::string_view nt;
    std::string_view usnSuffix;
    // Logged before each alive and byebye; empty for none.
    std::wstring_view aliveLog;
    std::wstring_view byebyeLog;
};

inline constexpr int SsdpTargetCount = 6;
const std::array<SsdpTarget, SsdpTargetCount>& SsdpTargets();

// The target's NT: its own text, or "uuid:" + UDN for kind 2.
std::string SsdpNotificationType(const SsdpTarget& target, std::string_view udn);

std::string FormatSsdpAlive(std::uint32_t address, std::uint16_t port, std::string_view udn, const SsdpTarget& target,
                            int maxAge);
std::string FormatSsdpByebye(std::string_view udn, const SsdpTarget& target);
// One search response: the USN suffix of the answering target and the ST to echo.
std::string FormatSsdpSearchResponse(std::uint32_t address, std::uint16_t port, std::string_view udn,
                                     std::string_view usnSuffix, int maxAge, std::string_view st);

// Seconds until an announcement repeats: random, from max-age/4 up to below
// max-age/2 (450 to 899 for max-age 1800).
int SsdpRepeatSeconds(int maxAge);
