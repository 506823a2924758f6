/*
 * Converts filter registrations to and from a packed blob of records that refer to GUIDs and
 * strings by byte offset from the blob's start. WriteFilterData emits version 2. ParseFilterData
 * accepts versions 1 and 2: Parse checks the blob and gathers it into vectors, RecordSize measures
 * the result, and RecordBlock lays it out in a single allocation for the caller. Measuring and
 * laying out must agree, so a field added to one belongs in the other.
 */
#include "platform/dshow/core/FilterData.h"

#include "platform/com/TaskMem.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

namespace {
// Four DWORDs: version, merit, pin count and one that is written as 0 and not interpreted when
// read.
constexpr size_t kHeaderSize = 16;
// Signature, flags, instances, type count, medium count and category offset, 4 bytes each.
constexpr size_t kPin2Size = 24;
constexpr size_t kType2Size = 16;
// A signature and eight DWORD fields: 4 + 8 * 4 = 36.
constexpr size_t kPin1Size = 36;
constexpr size_t kType1Size = 16;
constexpr size_t kMediumSize = sizeof(REGPINMEDIUM);

void PutDword(std::vector<BYTE>& blob, DWORD value)
{
    BYTE bytes[4];
    std::memcpy(bytes, &value, 4);
    blob.insert(blob.end(), bytes, bytes + 4);
}

void PutSignature(std::vector<BYTE>& blob, size_t index, const char* tail)
{
    // The leading digit wraps after nine, so pin 12 is marked "2pi3". Parse steps over signatures
    // without checking them.
    blob.push_back(static_cast<BYTE>('0' + index % 10));
    blob.insert(blob.end(), tail, tail + 3);
}

// A bounds-checked reader over the blob.
class BlobReader {
public:
    BlobReader(const BYTE* data, size_t size) : data_(data), size_(size) {}

    std::optional<DWORD> Dword(size_t offset) const
    {
        // The first test keeps the subtraction from wrapping. In a 20-byte blob, offset 18 leaves
        // 2 bytes and is refused, while a huge offset already fails the first test.
        if (offset > size_ || size_ - offset < 4)
            return std::nullopt;
        DWORD value;
        std::memcpy(&value, data_ + offset, 4);
        return value;
    }
    // A GUID at the offset; nullopt when it does not lie inside the blob.
    std::optional<GUID> Guid(DWORD offset) const
    {
        if (offset > size_ || size_ - offset < sizeof(GUID))
            return std::nullopt;
        GUID value;
        // Copied rather than read through a pointer, because an offset in the blob need not be
        // aligned for a GUID.
        std::memcpy(&value, data_ + offset, sizeof(GUID));
        return value;
    }
    // A NUL-terminated wide string (two bytes a character) inside the blob.
    std::optional<std::wstring> String(DWORD offset) const
    {
        std::wstring text;
        for (size_t at = offset;; at += 2) {
            // Also ends the loop when no terminator is found before the end of the blob.
            if (at > size_ || size_ - at < 2)
                return std::nullopt;
            wchar_t c = static_cast<wchar_t>(data_[at] | data_[at + 1] << 8);
            if (c == 0)
                return text;
            text.push_back(c);
        }
    }
    size_t Size() const { return size_; }

private:
    const BYTE* data_;
    size_t size_;
};

struct ParsedType {
    GUID major;
    GUID minor;
};

// Common form of a pin from either version, with offsets already resolved to values, so nothing
// here points into the blob.
struct ParsedPin {
    DWORD flags = 0;
    DWORD instances = 0;
    std::vector<ParsedType> types;
    std::vector<REGPINMEDIUM> mediums;
    std::optional<GUID> category;
    // Version 1 only.
    std::wstring name;
    std::optional<GUID> connectsToFilter;
    std::wstring connectsToPin;
};

struct ParsedFilter {
    DWORD version = 0;
    DWORD merit = 0;
    std::vector<ParsedPin> pins;
};

// Reads `count` records from `at` and leaves `at` just behind them, where the caller goes on with
// the mediums or the next pin.
bool ReadTypes(const BlobReader& blob, size_t& at, DWORD count, size_t recordSize, std::vector<ParsedType>& types)
{
    // Refuses impossible counts before any work: a 160-byte blob has room for at most ten 16-byte
    // records.
    if (count > blob.Size() / recordSize)
        return false;
    for (DWORD i = 0; i < count; ++i, at += recordSize) {
        auto major = blob.Dword(at + 8);
        auto minor = blob.Dword(at + 12);
        if (!major || !minor)
            return false;
        auto majorGuid = blob.Guid(*major);
        auto minorGuid = blob.Guid(*minor);
        if (!majorGuid || !minorGuid)
            return false;
        types.push_back({*majorGuid, *minorGuid});
    }
    return true;
}

std::optional<ParsedFilter> Parse(const BlobReader& blob)
{
    ParsedFilter filter;
    auto version = blob.Dword(0);
    auto merit = blob.Dword(4);
    auto pins = blob.Dword(8);
    // The size test covers the fourth header DWORD, which is not read and so not checked by the
    // lines above.
    if (!version || !merit || !pins || blob.Size() < kHeaderSize || (*version != 1 && *version != 2))
        return std::nullopt;
    filter.version = *version;
    filter.merit = *merit;
    const size_t pinSize = *version == 2 ? kPin2Size : kPin1Size;
    if (*pins > blob.Size() / pinSize)
        return std::nullopt;
    size_t at = kHeaderSize;
    for (DWORD i = 0; i < *pins; ++i) {
        ParsedPin& pin = filter.pins.emplace_back();
        if (*version == 2) {
            auto flags = blob.Dword(at + 4);
            auto instances = blob.Dword(at + 8);
            auto types = blob.Dword(at + 12);
            auto mediums = blob.Dword(at + 16);
            auto category = blob.Dword(at + 20);
            if (!flags || !instances || !types || !mediums || !category)
                return std::nullopt;
            pin.flags = *flags;
            pin.instances = *instances;
            // Offset 0 would point at the header, so it stands for "no category".
            if (*category) {
                pin.category = blob.Guid(*category);
                if (!pin.category)
                    return std::nullopt;
            }
            // A pin's type records directly follow it, then its medium offsets, and only then the
            // next pin. The pins are therefore not evenly spaced, and `at` has to travel through
            // all of these.
            at += kPin2Size;
            if (!ReadTypes(blob, at, *types, kType2Size, pin.types))
                return std::nullopt;
            if (*mediums > blob.Size() / 4)
                return std::nullopt;
            for (DWORD m = 0; m < *mediums; ++m, at += 4) {
                auto offset = blob.Dword(at);
                if (!offset || *offset > blob.Size() || blob.Size() - *offset < kMediumSize)
                    return std::nullopt;
                // The optionals can be dereferenced unchecked: the test above guarantees
                // kMediumSize bytes, which hold the GUID and the DWORDs at 16 and 20.
                REGPINMEDIUM medium{*blob.Guid(*offset), *blob.Dword(*offset + 16), *blob.Dword(*offset + 20)};
                pin.mediums.push_back(medium);
            }
        } else {
            // In order: name offset, rendered, output, zero, many, offset of the filter to connect
            // to, offset of the pin name to connect to, and type count.
            DWORD fields[8];
            for (int f = 0; f < 8; ++f) {
                auto value = blob.Dword(at + 4 + 4 * static_cast<size_t>(f));
                if (!value)
                    return std::nullopt;
                fields[f] = *value;
            }
            auto name = blob.String(fields[0]);
            if (!name)
                return std::nullopt;
            pin.name = *name;
            // Version 1 stores a whole DWORD per yes-or-no value, and any nonzero one counts as
            // yes. Folding them into version 2's bits lets both versions share ParsedPin::flags.
            auto flag = [](DWORD field, DWORD bit) { return field ? bit : DWORD{0}; };
            pin.flags = flag(fields[1], REG_PINFLAG_B_RENDERER) | flag(fields[2], REG_PINFLAG_B_OUTPUT)
                | flag(fields[3], REG_PINFLAG_B_ZERO) | flag(fields[4], REG_PINFLAG_B_MANY);
            if (fields[5]) {
                pin.connectsToFilter = blob.Guid(fields[5]);
                if (!pin.connectsToFilter)
                    return std::nullopt;
            }
            if (fields[6]) {
                auto connectsTo = blob.String(fields[6]);
                if (!connectsTo)
                    return std::nullopt;
                pin.connectsToPin = *connectsTo;
            }
            at += kPin1Size;
            if (!ReadTypes(blob, at, fields[7], kType1Size, pin.types))
                return std::nullopt;
        }
    }
    return filter;
}

// Lays the parsed record out in one block: the pointer, the record, the pins, the
// types, the mediums, the GUIDs and the strings.
class RecordBlock {
public:
    explicit RecordBlock(size_t size) : block_(static_cast<BYTE*>(CoTaskMemAlloc(size))), size_(size)
    {
        // Zeroed so that fields ParseFilterData does not set read as 0 or null.
        if (block_)
            std::memset(block_, 0, size);
    }
    BYTE* Get() const { return block_; }
    template <class T>
    T* Take(size_t count = 1)
    {
        // Rounds up to T's alignment: with 20 bytes used and an alignment of 8, (20 + 7) / 8 * 8 =
        // 24. The room itself must come from RecordSize, so a new Take needs its bytes and padding
        // counted there.
        used_ = (used_ + alignof(T) - 1) / alignof(T) * alignof(T);
        T* at = reinterpret_cast<T*>(block_ + used_);
        used_ += sizeof(T) * count;
        return at;
    }
    const GUID* Copy(const GUID& guid)
    {
        GUID* at = Take<GUID>();
        *at = guid;
        return at;
    }
    wchar_t* Copy(const std::wstring& text)
    {
        wchar_t* at = Take<wchar_t>(text.size() + 1);
        std::memcpy(at, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        return at;
    }

private:
    // Not freed on destruction, since the block passes to the caller of ParseFilterData, who
    // releases it with CoTaskMemFree.
    BYTE* block_;
    size_t size_;
    size_t used_ = 0;
};

// Every Take below, with room for its alignment.
size_t RecordSize(const ParsedFilter& filter)
{
    // Aligning to 8 bytes or less skips at most 7, so one pad per Take is enough.
    constexpr size_t pad = 8;
    constexpr size_t guid = sizeof(GUID) + pad;
    size_t size = sizeof(void*) + pad + sizeof(REGFILTER2) + pad;
    // The larger of the two pin structures is counted, which makes the size valid for either
    // version.
    size += filter.pins.size() * std::max(sizeof(REGFILTERPINS), sizeof(REGFILTERPINS2)) + pad;
    for (const ParsedPin& pin : filter.pins) {
        size += pin.types.size() * (sizeof(REGPINTYPES) + 2 * guid) + pad;
        size += pin.mediums.size() * sizeof(REGPINMEDIUM) + pad;
        // Covers the category of version 2 or the connects-to filter of version 1, of which a pin
        // uses at most one.
        size += 2 * guid;
        // The 2 stands for the terminators of both strings, which are copied even when empty.
        size += (pin.name.size() + pin.connectsToPin.size() + 2) * sizeof(wchar_t) + 2 * pad;
    }
    return size;
}
}

std::vector<BYTE> WriteFilterData(const InstalledFilter& filter)
{
    std::vector<BYTE> blob;
    PutDword(blob, 2);
    PutDword(blob, filter.merit);
    PutDword(blob, static_cast<DWORD>(filter.pins.size()));
    PutDword(blob, 0);
    // Offsets to GUIDs are written before the GUIDs themselves, so the length of all records must
    // be known first. One pin with one type gives 16 + 24 + 16 = 56: its major type lands at 56,
    // its subtype at 72, and the blob is 88 bytes long.
    size_t records = kHeaderSize;
    for (const InstalledPin& pin : filter.pins)
        records += kPin2Size + pin.types.size() * kType2Size;
    // The GUIDs follow the records, each written once per use.
    std::vector<GUID> guids;
    auto guidOffset = [&](const GUID& guid) {
        guids.push_back(guid);
        return static_cast<DWORD>(records + (guids.size() - 1) * sizeof(GUID));
    };
    for (size_t i = 0; i < filter.pins.size(); ++i) {
        const InstalledPin& pin = filter.pins[i];
        PutSignature(blob, i, "pi3");
        PutDword(blob, pin.flags);
        PutDword(blob, pin.instances);
        PutDword(blob, static_cast<DWORD>(pin.types.size()));
        // No mediums, and in the next DWORD no category: Parse reads both zeros that way.
        PutDword(blob, 0);
        PutDword(blob, 0);
        for (size_t t = 0; t < pin.types.size(); ++t) {
            PutSignature(blob, t, "ty3");
            PutDword(blob, 0);
            PutDword(blob, guidOffset(pin.types[t].majorType));
            PutDword(blob, guidOffset(pin.types[t].subtype));
        }
    }
    // The order must be that of the guidOffset calls, and the blob must be exactly `records` bytes
    // long here, or the stored offsets miss their GUIDs.
    for (const GUID& guid : guids) {
        const BYTE* bytes = reinterpret_cast<const BYTE*>(&guid);
        blob.insert(blob.end(), bytes, bytes + sizeof(GUID));
    }
    return blob;
}

HRESULT ParseFilterData(const BYTE* data, ULONG size, BYTE** record)
{
    if (!record)
        return E_POINTER;
    *record = nullptr;
    if (!data)
        return E_POINTER;
    // Every check on the blob's content happens here, before anything is allocated; after it only
    // the allocation can fail.
    std::optional<ParsedFilter> parsed = Parse(BlobReader(data, size));
    if (!parsed)
        return E_INVALIDARG;
    RecordBlock block(RecordSize(*parsed));
    if (!block.Get())
        return E_OUTOFMEMORY;
    // Must be the first Take: the caller gets the start of the block and finds there the pointer
    // to the REGFILTER2.
    REGFILTER2** head = block.Take<REGFILTER2*>();
    REGFILTER2* filter = block.Take<REGFILTER2>();
    *head = filter;
    filter->dwVersion = parsed->version;
    filter->dwMerit = parsed->merit;
    const size_t count = parsed->pins.size();
    if (parsed->version == 2) {
        auto* pins = block.Take<REGFILTERPINS2>(count);
        filter->cPins2 = static_cast<ULONG>(count);
        filter->rgPins2 = pins;
        for (size_t i = 0; i < count; ++i) {
            const ParsedPin& from = parsed->pins[i];
            REGFILTERPINS2& to = pins[i];
            to.dwFlags = from.flags;
            to.cInstances = from.instances;
            to.nMediaTypes = static_cast<UINT>(from.types.size());
            // With no types this still yields a non-null pointer, so readers must go by
            // nMediaTypes; the same holds for the mediums and nMediums.
            auto* types = block.Take<REGPINTYPES>(from.types.size());
            for (size_t t = 0; t < from.types.size(); ++t)
                types[t] = {block.Copy(from.types[t].major), block.Copy(from.types[t].minor)};
            to.lpMediaType = types;
            to.nMediums = static_cast<UINT>(from.mediums.size());
            auto* mediums = block.Take<REGPINMEDIUM>(from.mediums.size());
            std::copy(from.mediums.begin(), from.mediums.end(), mediums);
            to.lpMedium = mediums;
            to.clsPinCategory = from.category ? block.Copy(*from.category) : nullptr;
        }
    } else {
        auto* pins = block.Take<REGFILTERPINS>(count);
        filter->cPins = static_cast<ULONG>(count);
        filter->rgPins = pins;
        for (size_t i = 0; i < count; ++i) {
            const ParsedPin& from = parsed->pins[i];
            REGFILTERPINS& to = pins[i];
            to.strName = block.Copy(from.name);
            // Undoes the folding done in Parse, giving 0 or 1 whatever nonzero value the blob
            // held.
            to.bRendered = (from.flags & REG_PINFLAG_B_RENDERER) != 0;
            to.bOutput = (from.flags & REG_PINFLAG_B_OUTPUT) != 0;
            to.bZero = (from.flags & REG_PINFLAG_B_ZERO) != 0;
            to.bMany = (from.flags & REG_PINFLAG_B_MANY) != 0;
            to.clsConnectsToFilter = from.connectsToFilter ? block.Copy(*from.connectsToFilter) : nullptr;
            // A missing pin name becomes an empty string, whereas a missing filter above becomes a
            // null pointer.
            to.strConnectsToPin = block.Copy(from.connectsToPin);
            to.nMediaTypes = static_cast<UINT>(from.types.size());
            auto* types = block.Take<REGPINTYPES>(from.types.size());
            for (size_t t = 0; t < from.types.size(); ++t)
                types[t] = {block.Copy(from.types[t].major), block.Copy(from.types[t].minor)};
            to.lpMediaType = types;
        }
    }
    *record = block.Get();
    return S_OK;
}
