/*
 * Decides whether a received datagram is a search to answer and fills in the responses, without
 * sending anything. DecideSsdpSearch tests the sender first, then the request line, then MAN and
 * MX, and leaves ST to MatchTarget, which picks the USN suffixes from the SsdpTargets table. The
 * result is reset at the start and is usable only when the function returns true, since a refusal
 * can leave mxSeconds at -1.
 */
#include "upnp/ssdp/SsdpSearch.h"

#include "platform/microstack/HttpParser.h"
#include "upnp/ssdp/SsdpTargets.h"

namespace {

constexpr int MaxMx = 10;

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A whole decimal number, saturated at MaxMx; -1 when the text is no such number.
int ParseMx(std::string_view text)
{
    text = Trimmed(text);
    if (text.empty())
        return -1;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        // Below ten, one more digit gives at most 99, and from ten on the value stays at ten, so
        // no length of input overflows. The loop still visits the remaining characters, so "250"
        // gives 10 but "250x" gives -1.
        value = value >= MaxMx ? MaxMx : value * 10 + (c - '0');
    }
    return value > MaxMx ? MaxMx : value;
}

// The decimal number at the front of the text, 0 when none; any value above 1 may
// stand for a larger one.
unsigned LeadingVersion(std::string_view text)
{
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        // The caller only asks whether the version is at most 1, so growth stops above that and
        // cannot overflow: "123" goes 1, 12 and stays 12, while "01" gives 1.
        if (value <= 1)
            value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

struct VersionedType {
    std::string_view prefix;
    // The SsdpTarget kind, counted from 1; the table index is one less.
    int kind;
    std::wstring_view log;
};

constexpr VersionedType VersionedTypes[] = {
    {"urn:schemas-upnp-org:device:MediaServer:", 3, L"UPnP: Send response for ssdp Media Server"},
    {"urn:schemas-upnp-org:service:ConnectionManager:", 4, L"UPnP: Send response for ssdp ConnectionManager"},
    {"urn:schemas-upnp-org:service:ContentDirectory:", 5, L"UPnP: Send response for ssdp ContentDirectory"},
    {"urn:schemas-kelo-com:service:PersonalVideoRecorder:", 6, L"UPnP: Send response for ssdp PersonalVideoRecorder"},
};

// The first matching form wins, and comparisons are case-sensitive. The root device form leaves
// the log empty, so nothing is logged for it.
bool MatchTarget(std::string_view st, std::string_view udn, SsdpSearch* search)
{
    const auto& targets = SsdpTargets();
    if (st == "upnp:rootdevice") {
        search->responses.push_back({std::string(targets[0].usnSuffix), std::string(st)});
        return true;
    }
    if (st == "ssdp:all") {
        for (const SsdpTarget& target : targets)
            search->responses.push_back({std::string(target.usnSuffix), SsdpNotificationType(target, udn)});
        search->log = L"UPnP: Send response for ssdp:all";
        return true;
    }
    // The length test comes first, so both substr calls stay within the text and a longer uuid
    // that merely begins with the UDN does not match.
    if (st.size() == udn.size() + 5 && st.substr(0, 5) == "uuid:" && st.substr(5) == udn) {
        search->responses.push_back({"", std::string(st)});
        search->log = L"UPnP: Send response for ssdp uuid";
        return true;
    }
    for (const VersionedType& type : VersionedTypes) {
        // The first substr is cut at the end of a short text and then compares unequal; the second
        // runs only after the prefix matched, so its start is in range. A MediaServer type ending
        // in ":1" or in a bare ":" is answered, one ending in ":2" is not.
        if (st.substr(0, type.prefix.size()) == type.prefix && LeadingVersion(st.substr(type.prefix.size())) <= 1) {
            search->responses.push_back({std::string(targets[type.kind - 1].usnSuffix), std::string(st)});
            search->log = type.log;
            return true;
        }
    }
    return false;
}

}

bool DecideSsdpSearch(const char* data, std::size_t length, std::uint32_t sender,
                      const std::function<bool(std::uint32_t)>& admits, std::string_view udn, SsdpSearch* search)
{
    *search = SsdpSearch();
    // Refusing the sender before parsing spares the work on datagrams that would not be answered
    // anyway.
    if (sender == 0 || !admits(sender))
        return false;
    HttpMessage message;
    if (!ParseHttpDatagram(data, length, message) || !message.isRequest)
        return false;
    // rfind with position 0 can match only at the start, so it serves as a prefix test.
    if (message.method.rfind("M-SEARCH", 0) != 0 || message.path.rfind('*', 0) != 0 || message.versionMajor != 1
        || message.versionMinor != 1)
        return false;
    const std::string* man = message.FindHeader("MAN");
    const std::string* mx = message.FindHeader("MX");
    const std::string* st = message.FindHeader("ST");
    constexpr std::string_view Discover = "\"ssdp:discover\"";
    if (man == nullptr || Trimmed(*man).substr(0, Discover.size()) != Discover || mx == nullptr || st == nullptr)
        return false;
    search->mxSeconds = ParseMx(*mx);
    if (search->mxSeconds < 0)
        return false;
    return MatchTarget(Trimmed(*st), udn, search);
}
