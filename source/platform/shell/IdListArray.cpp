/*
 * Packs a parent folder and its items into one block and reads such a block back into full paths.
 * The block starts with the item count, then one offset for the parent and one for each item,
 * followed by the lists they point to. Each list holds a path's segments as length-prefixed UTF-8
 * and ends with a zero length. The reader treats count, offsets and lengths as possibly wrong and
 * checks them against the block's size before use.
 */
#include "platform/shell/IdListArray.h"

#include "platform/text/Utf.h"

#include <cstdint>
#include <cstring>

namespace {

// Each item's size counts its own two bytes: "/home/ann" becomes 6 "home", 5 "ann" and a zero
// size, 13 bytes in all. Empty segments add nothing, so "/" is just the two zero bytes.
void AppendIdList(const std::string& path, std::vector<BYTE>* out)
{
    std::size_t start = 0;
    while (start < path.size()) {
        const std::size_t end = path.find('/', start);
        const std::string segment = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? path.size() : end + 1;
        if (segment.empty() || segment.size() > UINT16_MAX - sizeof(std::uint16_t))
            continue;
        const auto itemSize = static_cast<std::uint16_t>(segment.size() + sizeof(std::uint16_t));
        const auto* sizeBytes = reinterpret_cast<const BYTE*>(&itemSize);
        out->insert(out->end(), sizeBytes, sizeBytes + sizeof(itemSize));
        out->insert(out->end(), segment.begin(), segment.end());
    }
    out->push_back(0);
    out->push_back(0);
}

// The segments of the ID list at the offset, joined with "/"; false when it does not
// end inside the data.
bool ReadIdList(const BYTE* data, std::size_t size, std::size_t offset, std::string* path)
{
    for (;;) {
        std::uint16_t itemSize = 0;
        // The offset is compared first, because size - offset would wrap around if it lay past the
        // end.
        if (offset > size || size - offset < sizeof(itemSize))
            return false;
        std::memcpy(&itemSize, data + offset, sizeof(itemSize));
        if (itemSize == 0)
            return true;
        // A size of 1 could not even hold its own field, and subtracting the field's size below
        // would wrap.
        if (itemSize < sizeof(itemSize) || size - offset < itemSize)
            return false;
        *path += "/";
        path->append(reinterpret_cast<const char*>(data + offset + sizeof(itemSize)), itemSize - sizeof(itemSize));
        offset += itemSize;
    }
}

}

std::vector<BYTE> BuildIdListArray(const std::wstring& parent, const std::vector<std::wstring>& items)
{
    // Room for the count, the parent's offset and one offset per item: with two items and a 4-byte
    // UINT that is 16 bytes, so the parent's list starts at 16.
    const std::size_t header = sizeof(UINT) * (items.size() + 2);
    std::vector<BYTE> data(header);
    const UINT count = static_cast<UINT>(items.size());
    std::memcpy(data.data(), &count, sizeof(count));
    std::vector<std::wstring> lists{parent};
    lists.insert(lists.end(), items.begin(), items.end());
    for (std::size_t i = 0; i < lists.size(); ++i) {
        const UINT offset = static_cast<UINT>(data.size());
        std::memcpy(data.data() + sizeof(UINT) * (i + 1), &offset, sizeof(offset));
        AppendIdList(WideToUtf8(lists[i]), &data);
    }
    return data;
}

bool ReadIdListArray(const BYTE* data, std::size_t size, std::vector<std::wstring>* paths)
{
    paths->clear();
    UINT count = 0;
    if (data == nullptr || size < sizeof(count))
        return false;
    std::memcpy(&count, data, sizeof(count));
    // Dividing the size instead of multiplying the count avoids overflow. A 16-byte block has four
    // UINTs, so it can hold at most two items; the test for fewer than 2 keeps the subtraction
    // from wrapping.
    if (size / sizeof(UINT) < 2 || count > size / sizeof(UINT) - 2)
        return false;
    auto offsetAt = [&](std::size_t index) {
        UINT offset = 0;
        // Copied byte by byte because the block need not be aligned for a UINT.
        std::memcpy(&offset, data + sizeof(UINT) * (index + 1), sizeof(offset));
        return static_cast<std::size_t>(offset);
    };
    std::string parent;
    if (!ReadIdList(data, size, offsetAt(0), &parent))
        return false;
    for (UINT i = 1; i <= count; ++i) {
        // Starts from the parent's path, so the item's segments are appended to it. On a false
        // return, paths may already hold the items read before the bad one.
        std::string path = parent;
        if (!ReadIdList(data, size, offsetAt(i), &path))
            return false;
        // The root has no segments and reads back as an empty string.
        paths->push_back(Utf8ToWide(path.empty() ? "/" : path));
    }
    return true;
}
