/*
 * Turns a disc into a text key and turns a CD key back into numbers. For a CD the table of
 * contents is reduced to a track count, end, start and track lengths, written as fixed-width
 * groups; the parser reads the groups in that same order, and the library's form is built from
 * what it returns. For a DVD the path is first brought to its VIDEO_TS folder, whose identity the
 * IFO reader supplies. No state is kept between calls, and a disc or text that gives no identity
 * shows up as an empty string or a count of zero.
 */
#include "Lumaro/player/disc/DiscId.h"

#include "medialib/metadata/DvdIfoReader.h"
#include "medialib/metadata/tags/FormatHexBytes.h"
#include "platform/devices/cd/CdAccess.h"
#include "platform/devices/cd/CdToc.h"
#include "platform/text/HexFields.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace DiscId {

bool QueryMciIdentity(const std::string& path, int* lengths, int* count, int* end, int* start)
{
    if (lengths == nullptr || count == nullptr || end == nullptr || start == nullptr || *count < 1)
        return false;
    const int handle = OpenCDROM(path);
    if (handle == 0)
        return false;
    BYTE toc[kCdTocSize] = {};
    const int read = ReadTOC(handle, toc);
    // The drive is closed before the result is examined, so the failure return leaves no handle
    // open.
    CloseCDROM(handle);
    // ReadTOC hands out only a checked table: first <= last <= 99, addresses increasing.
    if (read != kCdSuccess)
        return false;
    // Bytes 2 and 3 hold the first and last track numbers, so 1 and 12 give 12 tracks. Address
    // entry number 12, counted from 0, is then the lead-out, which is why index + 1 is valid for
    // the last track.
    const int tracks = toc[3] - toc[2] + 1;
    const int used = std::min(tracks, *count);
    for (int index = 0; index < used; ++index) {
        const int next = CdTocFrames(toc, index + 1);
        // With tracks at 150 and 15150 and the lead-out at 30150, the lengths are 15000 and 15001,
        // the start is 150 and the end 30150. The extra frame goes only to the disc's real last
        // track, not to the last one that fits a smaller capacity.
        lengths[index] = next - CdTocFrames(toc, index);
        if (index + 1 == tracks)
            lengths[index] += 1;
    }
    *count = used;
    *start = CdTocFrames(toc, 0);
    // The disc's length runs from the first track to the lead-out; the end is the length
    // plus the start, which is the lead-out's address.
    const int discLength = CdTocFrames(toc, tracks) - *start;
    *end = discLength + *start;
    return true;
}

std::wstring FormatCdId(const std::string& path)
{
    int lengths[kMaxTracks];
    int count = kMaxTracks;
    int end = 0;
    int start = 0;
    if (!QueryMciIdentity(path, lengths, &count, &end, &start))
        return {};
    std::wstring text;
    wchar_t group[16];
    const auto append = [&](int value) {
        // Eight digits per value and no separators: the parser cuts the text by position, so the
        // width must not change.
        std::swprintf(group, std::size(group), L"%08X", static_cast<unsigned>(value));
        text += group;
    };
    // For the two-track disc above the groups are 00000002, 000075C6, 00000096, 00003A98 and
    // 00003A99.
    append(count);
    append(end);
    append(start);
    for (int index = 0; index < count; ++index)
        append(lengths[index]);
    return text;
}

namespace {

bool EndsWithIfoName(const std::string& path)
{
    static constexpr std::string_view kIfo = "/VIDEO_TS.IFO";
    if (path.size() < kIfo.size())
        return false;
    // The constant is upper case, so only the path's character is converted. The cast is needed
    // because toupper is undefined for negative char values.
    return std::equal(kIfo.begin(), kIfo.end(), path.end() - static_cast<std::ptrdiff_t>(kIfo.size()),
                      [](char a, char b) { return std::toupper(static_cast<unsigned char>(b)) == a; });
}

} // namespace

std::wstring ComputeDvdId(const std::string& path)
{
    std::string folder;
    if (EndsWithIfoName(path)) {
        // Drops the 12 characters of "VIDEO_TS.IFO" and keeps the slash before them:
        // "/media/disc/VIDEO_TS/VIDEO_TS.IFO" becomes "/media/disc/VIDEO_TS/", the same folder
        // that "/media/disc" gives in the other branch.
        folder = path.substr(0, path.size() - 12);
    } else {
        folder = path;
        if (folder.empty() || folder.back() != '/')
            folder += '/';
        folder += "VIDEO_TS/";
    }
    const std::string identity = DvdIfoReader::Read(folder);
    return std::wstring(identity.begin(), identity.end());
}

} // namespace DiscId

namespace {

// One "%08X" group from the front of text; false when fewer than 8 characters remain or
// the group does not start with a hexadecimal digit.
bool TakeIdentityGroup(std::wstring_view& text, int* value)
{
    if (text.size() < 8)
        return false;
    // The digits are read through a separate view, so the caller's text moves on, by exactly 8,
    // only after a successful read.
    std::wstring_view group = text.substr(0, 8);
    std::uint32_t read = 0;
    if (!ReadHexField(group, 8, &read))
        return false;
    text.remove_prefix(8);
    *value = static_cast<int>(read);
    return true;
}

} // namespace

void ParseCdIdentity(std::wstring_view identity, int* lengths, int* count, int* end, int* start)
{
    // The capacity is saved before the count is cleared, so each early return reports zero tracks.
    const int capacity = std::max(*count, 0);
    *count = 0;
    int declared = 0;
    if (!TakeIdentityGroup(identity, &declared) || !TakeIdentityGroup(identity, end)
        || !TakeIdentityGroup(identity, start))
        return;
    // The count is unsigned in the text: one past any int asks for more than any capacity.
    const int wanted = declared < 0 ? capacity : std::min(declared, capacity);
    int read = 0;
    // Ends at the wanted count or at the first group that cannot be read. A text that declares 12
    // tracks but holds 10 lengths gives 10.
    while (read < wanted && TakeIdentityGroup(identity, &lengths[read]))
        ++read;
    *count = read;
}

std::wstring BuildTocText(std::wstring_view identity)
{
    int lengths[DiscId::kMaxTracks];
    int count = DiscId::kMaxTracks;
    int end = 0;
    int start = 0;
    ParseCdIdentity(identity, lengths, &count, &end, &start);
    if (count == 0)
        return {};
    wchar_t number[16];
    std::swprintf(number, std::size(number), L"%X+%X", static_cast<unsigned>(count), static_cast<unsigned>(start));
    std::wstring text = number;
    unsigned sum = static_cast<unsigned>(start);
    for (int index = 0; index < count; ++index) {
        // Lengths become running addresses here. Start 150 with lengths 15000 and 15001 gives
        // "2+96+3B2E+75C7"; the last number is the lead-out plus 1.
        sum += static_cast<unsigned>(lengths[index]);
        std::swprintf(number, std::size(number), L"+%X", sum);
        text += number;
    }
    std::vector<BYTE> bytes;
    bytes.reserve(text.size() * 2);
    for (const wchar_t c : text) {
        // Two bytes are taken from each character, low byte first, whatever the width of wchar_t,
        // so the stored text is the same on every platform. The character "2" gives the bytes 32
        // and 00.
        bytes.push_back(static_cast<BYTE>(c & 0xFF));
        bytes.push_back(static_cast<BYTE>((c >> 8) & 0xFF));
    }
    std::wstring hex;
    FormatHexBytes(bytes.data(), bytes.size(), hex);
    return hex;
}
