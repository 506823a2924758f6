/*
 * Builds the navigator's lists in two passes. VcdParsePsd first collects every descriptor
 * reachable from offset 0 with its links still as file offsets, then turns the offsets into
 * indexes once each list has its place. VcdReadDescriptor checks and decodes one descriptor and
 * sets the link order that the second pass depends on. VcdEntryChain makes lists of the same type
 * from a bare entry count.
 */
#include "Lumaro/player/dvd/VcdPsd.h"

#include <unordered_map>

namespace {

constexpr std::uint8_t kVcdPlayListType = 0x10;
constexpr std::uint8_t kVcdSelectionListType = 0x18;
constexpr std::uint16_t kVcdNoLink = 0xFFFF;
constexpr std::size_t kVcdOffsetUnit = 8;
constexpr std::size_t kVcdPlayListHeader = 14;
constexpr std::size_t kVcdSelectionListHeader = 20;

// One descriptor read from the bytes, its links still PSD offsets in the order they are
// followed.
struct VcdRawList {
    VcdList list;
    // Previous, next and back come first; a selection list adds default, timeout and then its
    // numbered targets.
    std::vector<std::uint16_t> links;
};

// The descriptor at a PSD offset when it is a play or selection list that fits entirely
// in the bytes.
bool VcdReadDescriptor(std::span<const std::uint8_t> psd, std::uint16_t offset, const std::vector<VcdEntry>& entries,
                       const std::vector<std::int64_t>& entryTimes, VcdRawList& raw)
{
    // Offset 10 is byte 80. The check below also refuses an empty PSD, so rest[0] exists.
    const std::size_t start = static_cast<std::size_t>(offset) * kVcdOffsetUnit;
    if (start >= psd.size())
        return false;
    const std::span<const std::uint8_t> rest = psd.subspan(start);
    raw.list.psdOffset = offset;
    if (rest[0] == kVcdPlayListType) {
        if (rest.size() < kVcdPlayListHeader)
            return false;
        const std::size_t count = rest[1];
        // Items take two bytes each: 20 bytes leave room for (20 - 14) / 2 = 3. Without this check
        // VcdReadWord would supply zeros for the missing ones.
        if ((rest.size() - kVcdPlayListHeader) / 2 < count)
            return false;
        raw.links = {VcdReadWord(rest, 4), VcdReadWord(rest, 6), VcdReadWord(rest, 8)};
        raw.list.playingTime = VcdReadWord(rest, 10);
        raw.list.wait = VcdWaitSeconds(rest[12]);
        raw.list.autoWait = VcdWaitSeconds(rest[13]);
        // A number that plays nothing is still stored, as an item of kind None, so the later items
        // keep their positions.
        for (std::size_t i = 0; i < count; ++i)
            raw.list.items.push_back(
                VcdItemFromNumber(VcdReadWord(rest, kVcdPlayListHeader + i * 2), entries, entryTimes));
        return true;
    }
    if (rest[0] == kVcdSelectionListType) {
        if (rest.size() < kVcdSelectionListHeader)
            return false;
        const std::size_t count = rest[2];
        if ((rest.size() - kVcdSelectionListHeader) / 2 < count)
            return false;
        raw.list.selection = true;
        raw.links = {VcdReadWord(rest, 6), VcdReadWord(rest, 8), VcdReadWord(rest, 10), VcdReadWord(rest, 12),
                     VcdReadWord(rest, 14)};
        // playingTime stays 0 and autoWait -1 here, as this branch sets neither.
        raw.list.wait = VcdWaitSeconds(rest[16]);
        raw.list.items.push_back(VcdItemFromNumber(VcdReadWord(rest, 18), entries, entryTimes));
        for (std::size_t i = 0; i < count; ++i)
            raw.links.push_back(VcdReadWord(rest, kVcdSelectionListHeader + i * 2));
        return true;
    }
    // An end list or an unknown type ends the chain.
    return false;
}

} // namespace

std::vector<VcdList> VcdParsePsd(std::span<const std::uint8_t> psd, const std::vector<VcdEntry>& entries,
                                 const std::vector<std::int64_t>& entryTimes)
{
    std::vector<VcdRawList> raws;
    // Every offset looked at once: its list index, or -1 when it is no list.
    std::unordered_map<std::uint16_t, int> indexOf;
    // The offset is recorded before its links are followed, so lists that link back to each other
    // are read once and the walk ends.
    const auto visit = [&](std::uint16_t offset) {
        VcdRawList raw;
        if (!VcdReadDescriptor(psd, offset, entries, entryTimes, raw)) {
            indexOf.emplace(offset, -1);
            return false;
        }
        indexOf.emplace(offset, static_cast<int>(raws.size()));
        raws.push_back(std::move(raw));
        return true;
    };

    // The descriptors whose links are being followed, with the next link to follow: a
    // list is stored before its links, as the order of a recursive walk would have it.
    struct Pending {
        std::size_t raw;
        std::size_t link;
    };
    std::vector<Pending> work;
    if (visit(0))
        work.push_back({0, 0});
    while (!work.empty()) {
        Pending& top = work.back();
        if (top.link == raws[top.raw].links.size()) {
            work.pop_back();
            continue;
        }
        // Copied and counted up first: visit can move the elements of raws, and the push_back
        // below can move those of work, which would leave top dangling.
        const std::uint16_t offset = raws[top.raw].links[top.link++];
        if (offset == kVcdNoLink || indexOf.contains(offset))
            continue;
        if (visit(offset))
            work.push_back({raws.size() - 1, 0});
    }

    // Gives -1 for the no-link value and for an offset that turned out to hold no list.
    const auto resolve = [&](std::uint16_t offset) {
        const auto found = indexOf.find(offset);
        return offset == kVcdNoLink || found == indexOf.end() ? -1 : found->second;
    };
    std::vector<VcdList> lists;
    lists.reserve(raws.size());
    for (VcdRawList& raw : raws) {
        VcdList& list = raw.list;
        const std::vector<std::uint16_t>& links = raw.links;
        // These indexes exist because VcdReadDescriptor stores at least three links, and at least
        // five for a selection list.
        list.previous = resolve(links[0]);
        list.next = resolve(links[1]);
        list.back = resolve(links[2]);
        if (list.selection) {
            list.defaultList = resolve(links[3]);
            list.timeout = resolve(links[4]);
            for (std::size_t i = 5; i < links.size(); ++i)
                list.selected.push_back(resolve(links[i]));
        }
        lists.push_back(std::move(list));
    }
    return lists;
}

// Three entries give lists for tracks 2, 3 and 4. The first has previous -1, the last has next -1,
// and a wait of 0 lets playback run on from one to the next.
std::vector<VcdList> VcdEntryChain(std::size_t entryCount)
{
    std::vector<VcdList> lists(entryCount);
    for (std::size_t k = 0; k < entryCount; ++k) {
        VcdList& list = lists[k];
        const int index = static_cast<int>(k);
        list.previous = index - 1;
        list.next = k + 1 < entryCount ? index + 1 : -1;
        list.wait = 0;
        list.autoWait = 0;
        list.items.push_back(VcdPlayItem{VcdItemKind::Track, index + 2, 0});
    }
    return lists;
}
