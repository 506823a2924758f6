/*
 * Reads the Header Object at the start of an ASF file into memory and indexes its metadata as a
 * list of named, typed attributes. Open validates and loads the bytes, ReadObjects walks the
 * objects and hands each known one to its parser, and the parsers record every value through Add.
 * An attribute holds only an offset and a length into bytes_, so the bytes must live as long as
 * the list, and the getters decode a value when asked. Computed values are appended to the same
 * buffer, which lets the getters treat them like stored ones.
 */
#include "medialib/metadata/tags/AsfHeader.h"

#include <cstring>

#include "medialib/metadata/tags/ByteOrder.h"
#include "medialib/metadata/tags/TagFileCursor.h"
#include "platform/text/Utf.h"

namespace {

constexpr GUID kHeaderObject = MakeGuid("75B22630-668E-11CF-A6D9-00AA0062CE6C");
constexpr GUID kFileProperties = MakeGuid("8CABDCA1-A947-11CF-8EE4-00C00C205365");
constexpr GUID kContentDescription = MakeGuid("75B22633-668E-11CF-A6D9-00AA0062CE6C");
constexpr GUID kExtendedContentDescription = MakeGuid("D2D0A440-E307-11D2-97F0-00A0C95EA850");
constexpr GUID kHeaderExtension = MakeGuid("5FBF03B5-A92E-11CF-8EE3-00C00C205365");
constexpr GUID kMetadata = MakeGuid("C5F8CBEA-5BAF-4877-8467-AA8C44FA4CCA");
constexpr GUID kMetadataLibrary = MakeGuid("44231C94-9498-49D1-A141-1D134E457054");

// GUID, 64-bit size.
constexpr std::size_t kObjectHeaderSize = 24;
// The Header Object adds its object count and two reserved bytes.
constexpr std::size_t kHeaderObjectSize = 30;
// The Header Extension adds a reserved GUID, a reserved word and its data size.
constexpr std::size_t kHeaderExtensionSize = 46;
// The File Properties fields end with the maximum bitrate at this offset.
constexpr std::size_t kPlayDurationAt = 64;
// These offsets count from the start of the object, its 24-byte header included, not from its
// data.
constexpr std::size_t kPrerollAt = 80;
constexpr std::size_t kMaxBitrateAt = 100;
constexpr std::size_t kFilePropertiesSize = 104;
// The preroll is stored in milliseconds, the play duration in 100-ns units.
constexpr std::uint64_t kHundredNanosecondsPerMillisecond = 10000;

// The first three fields are stored little-endian and the last eight bytes in reading order, so
// 75B22630-668E-11CF-A6D9-... begins in the file as 30 26 B2 75 8E 66 CF 11 A6 D9.
GUID GuidAt(const BYTE* bytes)
{
    GUID guid{};
    guid.Data1 = LittleEndian32(bytes);
    guid.Data2 = LittleEndian16(bytes + 4);
    guid.Data3 = LittleEndian16(bytes + 6);
    std::memcpy(guid.Data4, bytes + 8, sizeof guid.Data4);
    return guid;
}

// The editor's type for a type number as stored in the file; false for unknown ones.
bool EditorType(std::uint16_t stored, AsfType* type)
{
    // Indexed by the number in the file, which differs from the enum's own numbering: a stored 3
    // gives AsfType::Dword, whose value is 0. A plain cast would therefore give wrong types, and
    // the order here must not change.
    static constexpr AsfType kTypes[] = {AsfType::String, AsfType::Binary, AsfType::Bool, AsfType::Dword,
                                         AsfType::Qword,  AsfType::Word,   AsfType::Guid};
    if (stored >= std::size(kTypes))
        return false;
    *type = kTypes[stored];
    return true;
}

} // namespace

HRESULT AsfHeader::Open(std::wstring_view path, int* busy)
{
    // Clears the previous file's data first, so a failed open leaves no old attributes behind.
    Close();
    TagFileCursor file;
    if (FAILED(file.Open(path, busy)))
        return E_FAIL;
    BYTE header[kHeaderObjectSize];
    if (!file.Read(header, sizeof header) || !(GuidAt(header) == kHeaderObject))
        return E_FAIL;
    const std::uint64_t size = LittleEndian64(header + 16);
    // The lower limit keeps `size - sizeof header` below from wrapping; the upper ones are checked
    // before the buffer is sized from this field.
    if (size < kHeaderObjectSize || size > kMaxHeaderSize || size > static_cast<std::uint64_t>(file.Size()))
        return E_FAIL;
    bytes_.resize(size);
    // The 30 bytes already read are put back in front, so offsets in bytes_ equal file offsets,
    // and the next read continues right after them.
    std::memcpy(bytes_.data(), header, sizeof header);
    if (!file.Read(bytes_.data() + sizeof header, size - sizeof header)) {
        Close();
        return E_FAIL;
    }
    // The end is fixed here by value. ReadFileProperties appends to bytes_ during the walk, and
    // those extra bytes must not be parsed as objects.
    ReadObjects(kHeaderObjectSize, bytes_.size());
    return S_OK;
}

void AsfHeader::Close()
{
    bytes_.clear();
    attributes_.clear();
}

// Walks the objects lying one after another in [begin, end) and calls itself for those nested in a
// Header Extension. `begin` must not exceed `end`, since the distance between them is unsigned.
void AsfHeader::ReadObjects(std::size_t begin, std::size_t end)
{
    std::size_t offset = begin;
    while (end - offset >= kObjectHeaderSize) {
        const GUID id = GuidAt(bytes_.data() + offset);
        const std::uint64_t size = LittleEndian64(bytes_.data() + offset + 16);
        // A size below 24, zero included, could not carry the walk past the object's own header,
        // and a larger one than what is left would leave the range.
        if (size < kObjectHeaderSize || size > end - offset)
            return;
        const std::size_t objectEnd = offset + static_cast<std::size_t>(size);
        const std::size_t data = offset + kObjectHeaderSize;
        if (id == kContentDescription) {
            ReadContentDescription(data, objectEnd);
        } else if (id == kExtendedContentDescription) {
            ReadExtendedContentDescription(data, objectEnd);
        } else if (id == kMetadata || id == kMetadataLibrary) {
            ReadMetadataRecords(data, objectEnd);
        } else if (id == kFileProperties) {
            // Gets the object's start rather than `data`, because the File Properties offsets
            // include the object header.
            ReadFileProperties(offset, objectEnd);
        } else if (id == kHeaderExtension && size >= kHeaderExtensionSize) {
            // The 32-bit data size sits at 42, after the 24-byte header, the 16-byte GUID and the
            // 2-byte word. It is cut to the object: an object of 100 bytes has room for 54, so a
            // stated 200 is read as 54.
            const std::uint64_t dataSize = LittleEndian32(bytes_.data() + offset + 42);
            const std::size_t extension = offset + kHeaderExtensionSize;
            ReadObjects(extension,
                        extension + static_cast<std::size_t>(std::min<std::uint64_t>(dataSize, objectEnd - extension)));
        }
        // Steps by the stated size, not by what the parser consumed, so a parser that gives up
        // early does not affect the objects after it.
        offset = objectEnd;
    }
}

void AsfHeader::ReadContentDescription(std::size_t begin, std::size_t end)
{
    // In the order of the five 16-bit lengths that open the object; the texts follow in the same
    // order. With lengths 12, 8, 0, 6, 0 the title is at begin + 10, the author at begin + 22 and
    // the description at begin + 30.
    static constexpr const wchar_t* kNames[] = {L"Title", L"Author", L"Copyright", L"Description", L"Rating"};
    constexpr std::size_t kLengthsSize = 2 * std::size(kNames);
    if (end - begin < kLengthsSize)
        return;
    std::size_t offset = begin + kLengthsSize;
    for (std::size_t field = 0; field < std::size(kNames); ++field) {
        const std::size_t length = LittleEndian16(bytes_.data() + begin + 2 * field);
        if (length > end - offset)
            return;
        // An empty text is not added, so looking it up reports it as absent.
        if (length > 0)
            Add(kNames[field], AsfType::String, offset, length);
        offset += length;
    }
}

void AsfHeader::ReadExtendedContentDescription(std::size_t begin, std::size_t end)
{
    if (end - begin < 2)
        return;
    const std::uint16_t count = LittleEndian16(bytes_.data() + begin);
    std::size_t offset = begin + 2;
    for (std::uint16_t descriptor = 0; descriptor < count; ++descriptor) {
        // Name length, name, value type, value length, value.
        if (end - offset < 2)
            return;
        const std::size_t nameLength = LittleEndian16(bytes_.data() + offset);
        const std::size_t name = offset + 2;
        // The 4 covers the type and the value length that follow the name, so both can be read
        // below. With a 10-byte name and the descriptor at 100, the name is at 102, the type at
        // 112, the length at 114 and the value at 116.
        if (end - name < nameLength + 4)
            return;
        const std::uint16_t stored = LittleEndian16(bytes_.data() + name + nameLength);
        const std::size_t valueLength = LittleEndian16(bytes_.data() + name + nameLength + 2);
        const std::size_t value = name + nameLength + 4;
        if (valueLength > end - value)
            return;
        AsfType type;
        // A value of unknown type is left out, but the offset still moves past it so that the next
        // descriptor is found.
        if (EditorType(stored, &type))
            Add(Text(name, nameLength), type, value, valueLength);
        offset = value + valueLength;
    }
}

void AsfHeader::ReadMetadataRecords(std::size_t begin, std::size_t end)
{
    // Four 16-bit fields and a 32-bit data length. Unlike the extended descriptors, the name comes
    // after all the fixed fields.
    constexpr std::size_t kRecordHeaderSize = 12;
    if (end - begin < 2)
        return;
    const std::uint16_t count = LittleEndian16(bytes_.data() + begin);
    std::size_t offset = begin + 2;
    for (std::uint16_t record = 0; record < count; ++record) {
        // Language index (or reserved), stream, name length, type, data length.
        if (end - offset < kRecordHeaderSize)
            return;
        const BYTE* header = bytes_.data() + offset;
        const std::uint16_t stream = LittleEndian16(header + 2);
        const std::size_t nameLength = LittleEndian16(header + 4);
        const std::uint16_t stored = LittleEndian16(header + 6);
        const std::uint64_t valueLength = LittleEndian32(header + 8);
        const std::size_t name = offset + kRecordHeaderSize;
        // The name is tested first; only then is the second subtraction sure not to wrap.
        if (nameLength > end - name || valueLength > end - name - nameLength)
            return;
        const std::size_t value = name + nameLength;
        AsfType type;
        // Records with another stream number describe one stream rather than the file, so they are
        // passed over.
        if (stream == 0 && EditorType(stored, &type))
            Add(Text(name, nameLength), type, value, static_cast<std::size_t>(valueLength));
        offset = value + static_cast<std::size_t>(valueLength);
    }
}

void AsfHeader::ReadFileProperties(std::size_t begin, std::size_t end)
{
    // This one check covers all the fixed offsets read below.
    if (end - begin < kFilePropertiesSize)
        return;
    const BYTE* object = bytes_.data() + begin;
    const std::uint64_t playDuration = LittleEndian64(object + kPlayDurationAt);
    const std::uint64_t preroll = LittleEndian64(object + kPrerollAt);
    // Comparing in milliseconds first keeps both the product and the difference in range. A play
    // duration of 50,000,000 is 5000 ms; with a preroll of 3000 ms the result is 50,000,000 -
    // 30,000,000 = 20,000,000, or 2 seconds.
    const std::uint64_t duration = preroll > playDuration / kHundredNanosecondsPerMillisecond
        ? 0
        : playDuration - preroll * kHundredNanosecondsPerMillisecond;
    const std::uint32_t bitrate = LittleEndian32(object + kMaxBitrateAt);
    // Adding a computed value moves the bytes: `object` is not used after this.
    AddComputed(L"Duration", AsfType::Qword, duration, 8);
    AddComputed(L"Bitrate", AsfType::Dword, bitrate, 4);
}

// The position in the list is the value index that callers use, so attributes must be added in
// file order and not be rearranged.
void AsfHeader::Add(std::wstring name, AsfType type, std::size_t offset, std::size_t length)
{
    attributes_.push_back(Attribute{std::move(name), type, offset, length});
}

// Appends the value low byte first, as the file stores numbers, so GetDword and GetQword can read
// it back: 0x1234 in 4 bytes becomes 34 12 00 00. `size` may be at most 8, the width of the value.
void AsfHeader::AddComputed(std::wstring name, AsfType type, std::uint64_t value, std::size_t size)
{
    const std::size_t offset = bytes_.size();
    for (std::size_t byte = 0; byte < size; ++byte)
        bytes_.push_back(static_cast<BYTE>(value >> (8 * byte)));
    Add(std::move(name), type, offset, size);
}

// The first attribute with exactly this name, case included, decides. If its type differs the
// result is null, and later attributes of the same name are not considered.
const AsfHeader::Attribute* AsfHeader::Find(std::wstring_view name, AsfType type) const
{
    for (const Attribute& attribute : attributes_) {
        if (attribute.name == name)
            return attribute.type == type ? &attribute : nullptr;
    }
    return nullptr;
}

// The span points into bytes_, so what GetBytes and GetBytesByIndex return is valid only until the
// next Open or Close or the end of the object.
std::span<const BYTE> AsfHeader::Value(const Attribute& attribute) const
{
    return {bytes_.data() + attribute.offset, attribute.length};
}

// Decodes little-endian UTF-16 up to the first zero unit or the end of the value; an odd last byte
// is ignored. The bytes 41 00 42 00 00 00 give three units, cut to "AB".
std::wstring AsfHeader::Text(std::size_t offset, std::size_t length) const
{
    std::u16string units(length / 2, u'\0');
    for (std::size_t unit = 0; unit < units.size(); ++unit)
        units[unit] = static_cast<char16_t>(LittleEndian16(bytes_.data() + offset + 2 * unit));
    // Without a zero unit, find gives npos and the minimum keeps the full length.
    units.resize(std::min(units.size(), units.find(u'\0')));
    return Utf16ToWide(units);
}

bool AsfHeader::GetString(std::wstring_view name, std::wstring* value) const
{
    const Attribute* attribute = Find(name, AsfType::String);
    if (!attribute)
        return false;
    *value = Text(attribute->offset, attribute->length);
    return true;
}

bool AsfHeader::GetDword(std::wstring_view name, DWORD* value) const
{
    // The stored type does not guarantee the stored length, so the length is checked before the
    // fixed-size read here and in the two getters below. A longer value is read from its first
    // bytes.
    const Attribute* attribute = Find(name, AsfType::Dword);
    if (!attribute || attribute->length < 4)
        return false;
    *value = LittleEndian32(bytes_.data() + attribute->offset);
    return true;
}

bool AsfHeader::GetQword(std::wstring_view name, std::uint64_t* value) const
{
    const Attribute* attribute = Find(name, AsfType::Qword);
    if (!attribute || attribute->length < 8)
        return false;
    *value = LittleEndian64(bytes_.data() + attribute->offset);
    return true;
}

bool AsfHeader::GetGuid(std::wstring_view name, GUID* value) const
{
    const Attribute* attribute = Find(name, AsfType::Guid);
    if (!attribute || attribute->length < 16)
        return false;
    *value = GuidAt(bytes_.data() + attribute->offset);
    return true;
}

bool AsfHeader::GetBytes(std::wstring_view name, std::span<const BYTE>* value) const
{
    const Attribute* attribute = Find(name, AsfType::Binary);
    if (!attribute)
        return false;
    *value = Value(*attribute);
    return true;
}

std::vector<WORD> AsfHeader::GetAttributeIndices(std::wstring_view name) const
{
    std::vector<WORD> indices;
    // Indices are 16-bit, so attributes past 65535 cannot be reached by index, though a lookup by
    // name still sees them.
    for (std::size_t index = 0; index < attributes_.size() && index <= 0xFFFF; ++index) {
        if (attributes_[index].name == name)
            indices.push_back(static_cast<WORD>(index));
    }
    return indices;
}

// The index counts all attributes of the file, as GetAttributeIndices returns them, not the values
// of one name. An index past the end fails like one of another type.
bool AsfHeader::GetStringByIndex(WORD index, std::wstring* value) const
{
    if (index >= attributes_.size() || attributes_[index].type != AsfType::String)
        return false;
    *value = Text(attributes_[index].offset, attributes_[index].length);
    return true;
}

bool AsfHeader::GetBytesByIndex(WORD index, std::span<const BYTE>* value) const
{
    if (index >= attributes_.size() || attributes_[index].type != AsfType::Binary)
        return false;
    *value = Value(attributes_[index]);
    return true;
}
