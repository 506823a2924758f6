/*
 * Splits and trims text and takes URLs apart, working on views and copying only the pieces it
 * returns.
 */
#include "platform/microstack/TextHelpers.h"

#include <charconv>

std::vector<std::string> SplitString(std::string_view text, char delimiter)
{
    std::vector<std::string> pieces;
    for (;;) {
        const std::size_t at = text.find(delimiter);
        // Without a delimiter at is npos and substr takes all the rest, so an empty text gives one
        // empty piece.
        pieces.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return pieces;
        text.remove_prefix(at + 1);
    }
}

std::string_view TrimBlanks(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    // For " ab " first is 1 and the last is 2, giving a length of 2.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool SplitUrl(std::string_view url, UrlParts& parts)
{
    const std::size_t scheme = url.find("://");
    if (scheme != std::string_view::npos)
        url.remove_prefix(scheme + 3);
    const std::size_t slash = url.find('/');
    const std::string_view authority = url.substr(0, slash);
    const std::size_t colon = authority.find(':');
    const std::string_view host = authority.substr(0, colon);
    if (host.empty())
        return false;
    unsigned port = 80;
    if (colon != std::string_view::npos) {
        const std::string_view digits = authority.substr(colon + 1);
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        // Parsing must use every digit: "80x" stops early and fails, as does an empty port in
        // "host:". 70000 fits an unsigned and is refused by the range test.
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535)
            return false;
    }
    // Written only once everything has passed, so a refused URL leaves parts unchanged.
    parts.host = std::string(host);
    parts.port = static_cast<std::uint16_t>(port);
    parts.path = slash == std::string_view::npos ? std::string() : std::string(url.substr(slash));
    return true;
}
