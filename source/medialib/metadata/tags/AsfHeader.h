#pragma once
// The header attributes of an ASF file (Windows Media audio and video, recorded
// television ".dvr-ms"), read from its Header Object as the Windows Media metadata
// editor presents them: the Content Description texts as "Title", "Author",
// "Copyright", "Description" and "Rating"; the Extended Content Description
// descriptors and the stream-0 records of the Metadata and Metadata Library objects
// as named attributes in file order, one value index per value; "Duration" (play
// duration less preroll, 100-ns units, 0 when negative) and "Bitrate" (the maximum
// bitrate) computed from the File Properties Object.
//
// The Header Object must begin the file and is read whole when it fits in the file
// and in kMaxHeaderSize. Every object, descriptor, name and value is checked against
// what contains it; an object smaller than its own header or larger than what is
// left ends the walk, and the attributes found before it stay.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

// Attribute types, as the metadata editor numbers them.
enum class AsfType : WORD { Dword = 0, String = 1, Binary = 2, Bool = 3, Qword = 4, Word = 5, Guid = 6 };

class AsfHeader {
public:
    // S_OK when the file begins with a usable Header Object; E_FAIL otherwise (*busy
    // set for a file that is still being written), with no attributes.
    HRESULT Open(std::wstring_view path, int* busy);
    void Close();

    // By name: the first attribute of that name and type. False when there is none;
    // the out-value is then unchanged.
    bool GetString(std::wstring_view name, std::wstring* value) const;
    bool GetDword(std::wstring_view name, DWORD* value) const;
    bool GetQword(std::wstring_view name, std::uint64_t* value) const;
    bool GetGuid(std::wstring_view name, GUID* value) const;
    bool GetBytes(std::wstring_view name, std::span<const BYTE>* value) const;

    // The value indices of a name, in file order, and the values by index; a
    // string or bytes by index fail for an index of another type.
    std::vector<WORD> GetAttributeIndices(std::wstring_view name) const;
    bool GetStringByIndex(WORD index, std::wstring* value) const;
    bool GetBytesByIndex(WORD index, std::span<const BYTE>* value) const;

    static constexpr std::uint64_t kMaxHeaderSize = 64 * 1024 * 1024;

private:
    struct Attribute {
        std::wstring name;
        AsfType type;
        // The value's bytes in bytes_.
        std::size_t offset;
        std::size_t length;
    };

    void ReadObjects(std::size_t begin, std::size_t end);
    void ReadContentDescription(std::size_t begin, std::size_t end);
    void ReadExtendedContentDescription(std::size_t begin, std::size_t end);
    void ReadMetadataRecords(std::size_t begin, std::size_t end);
    void ReadFileProperties(std::size_t begin, std::size_t end);
    void Add(std::wstring name, AsfType type, std::size_t offset, std::size_t length);
    void AddComputed(std::wstring name, AsfType type, std::uint64_t value, std::size_t size);
    const Attribute* Find(std::wstring_view name, AsfType type) const;
    std::span<const BYTE> Value(const Attribute& attribute) const;
    std::wstring Text(std::size_t offset, std::size_t length) const;

    std::vector<BYTE> bytes_;
    std::vector<Attribute> attributes_;
};
