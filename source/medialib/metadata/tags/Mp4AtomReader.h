#pragma once
// A bounded walk over the atom tree of an MP4 file. Only the headers and the values
// asked for are read; payloads are passed over by position, so a large media data
// atom costs nothing. Every read and skip counts against the current atom and
// against every enclosing one, and no atom may claim more than its parent has left,
// so the walk never leaves the file or the atom it is in.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/HResult.h"
#include "platform/com/UniqueFd.h"

// The four type bytes as a big-endian number ("moov", "\xA9nam").
constexpr std::uint32_t AtomType(const char (&name)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(name[0])) << 24
        | static_cast<std::uint32_t>(static_cast<unsigned char>(name[1])) << 16
        | static_cast<std::uint32_t>(static_cast<unsigned char>(name[2])) << 8
        | static_cast<std::uint32_t>(static_cast<unsigned char>(name[3]));
}

class Mp4AtomReader {
public:
    // Opens the file through the tag readers' open (which sets *busy for a file that
    // is still being written) and reads the first header: the file must begin with
    // "ftyp", "mdat" or "moov".
    HRESULT Open(std::wstring_view path, int* busy);
    // Reads the next header. 0 when it cannot be read whole within the enclosing
    // atom, else 1; an atom whose size is not usable (below its header, 2 GiB and
    // more in 32 bits, more than its parent has left) gets a negative remaining,
    // which ends the walk there.
    int ReadHeader();
    // Enters the current atom ("meta" skips its version and flags first) and reads
    // its first child's header.
    HRESULT Descend();
    // Passes over the rest of the current atom and reads the next header when the
    // parent has bytes left.
    HRESULT NextSibling();
    // Leaves the atom entered last and stands at its end.
    HRESULT Ascend();
    // Passes over siblings up to the first atom of that type and enters it.
    HRESULT FindChild(std::uint32_t type);

    // Item values: each enters the current item, takes its first fitting "data"
    // child, and leaves the item again. 1 when a value was taken.
    // UTF-8 text of 1 to 1024 bytes, trimmed.
    int ReadText(std::wstring& out);
    // The first `length` bytes of the first raw value that holds as many.
    int ReadFixed(BYTE* buffer, std::size_t length);
    // A whole raw, JPEG or PNG value of at most kMaxBlobSize bytes.
    int ReadBlob(std::vector<BYTE>& bytes);
    // A genre text, or an ID3v1 genre number in raw bytes.
    int ReadGenre(std::wstring& out);

    void Close();

    std::uint32_t Type() const { return type_; }
    // Whether the atom the reader stands in (the file at the top) has bytes left.
    bool ParentHasBytes() const { return parents_.back() > 0; }

    static constexpr std::int64_t kMaxBlobSize = 16 * 1024 * 1024;
    static constexpr std::size_t kMaxTextSize = 1024;

private:
    bool ReadBytes(void* buffer, std::size_t length);
    void Pass(std::int64_t count);
    // Stands at the value of the first "data" child whose type indicator `accept`
    // takes; the value then fills remaining.
    bool EnterValue(bool (*accept)(std::uint32_t), std::uint32_t* indicator);
    int ReadTextValue(std::wstring& out);

    UniqueFd file_;
    std::int64_t position_ = 0;
    std::int64_t remaining_ = 0;
    std::uint32_t type_ = 0;
    // Bytes left in each enclosing atom, outermost (the file) first.
    std::vector<std::int64_t> parents_{0};
};
