/*
 * Walks the nested atoms of an MP4 file by position and copies out single item values. Its state
 * is the read position, the payload bytes left in the current atom and a stack of the bytes left
 * in each enclosing one, all moved together by every read or skip. Callers open the file, go down
 * with FindChild, then alternate value reads with NextSibling while ParentHasBytes holds. A
 * negative remaining marks an atom whose size is unusable, and the walk stops there.
 */
#include "medialib/metadata/tags/Mp4AtomReader.h"

#include <unistd.h>

#include <cerrno>
#include <limits>

#include "common/TextEncoders.h"
#include "medialib/metadata/TagFile.h"
#include "medialib/metadata/TagWhiteSpace.h"
#include "medialib/metadata/tags/Id3GenreTable.h"
#include "platform/text/Windows1252.h"

namespace {

constexpr std::uint32_t kData = AtomType("data");
constexpr std::uint32_t kMeta = AtomType("meta");

// Compared with the whole 32-bit word at the head of a "data" atom, so a non-zero top byte matches
// none of them.
constexpr std::uint32_t kIndicatorRaw = 0;
constexpr std::uint32_t kIndicatorText = 1;
constexpr std::uint32_t kIndicatorJpeg = 13;
constexpr std::uint32_t kIndicatorPng = 14;

std::uint32_t BigEndian32(const BYTE* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16
        | static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

bool IsText(std::uint32_t indicator)
{
    return indicator == kIndicatorText;
}

bool IsRaw(std::uint32_t indicator)
{
    return indicator == kIndicatorRaw;
}

bool IsPicture(std::uint32_t indicator)
{
    return indicator == kIndicatorRaw || indicator == kIndicatorJpeg || indicator == kIndicatorPng;
}

bool IsGenre(std::uint32_t indicator)
{
    return indicator == kIndicatorRaw || indicator == kIndicatorText;
}

} // namespace

HRESULT Mp4AtomReader::Open(std::wstring_view path, int* busy)
{
    std::int64_t size = 0;
    file_ = OpenTagFile(path, busy, &size);
    if (!file_)
        return E_FAIL;
    position_ = 0;
    remaining_ = 0;
    parents_.assign(1, size);
    if (!ReadHeader())
        return E_FAIL;
    if (type_ != AtomType("ftyp") && type_ != AtomType("mdat") && type_ != AtomType("moov"))
        return E_FAIL;
    return S_OK;
}

int Mp4AtomReader::ReadHeader()
{
    BYTE header[8];
    if (parents_.back() < static_cast<std::int64_t>(sizeof header) || !ReadBytes(header, sizeof header))
        return 0;
    type_ = BigEndian32(header + 4);
    // The 32-bit size is signed: 0, sizes below the header and sizes of 2 GiB and
    // more all give a negative remaining.
    const std::int32_t size = static_cast<std::int32_t>(BigEndian32(header));
    if (size == 1) {
        BYTE large[8];
        if (parents_.back() < static_cast<std::int64_t>(sizeof large) || !ReadBytes(large, sizeof large))
            return 0;
        const std::uint64_t largeSize = static_cast<std::uint64_t>(BigEndian32(large)) << 32 | BigEndian32(large + 4);
        // Both headers, 16 bytes, are already read: a size of 24 leaves 8 of payload. The range is
        // checked before the cast, which could otherwise turn negative.
        remaining_ = largeSize < 16 || largeSize > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
            ? -1
            : static_cast<std::int64_t>(largeSize) - 16;
    } else {
        remaining_ = static_cast<std::int64_t>(size) - 8;
    }
    // The parent's count already excludes this header, so a payload of 100 bytes where the parent
    // has 60 left is refused.
    if (remaining_ > parents_.back())
        remaining_ = -1;
    return 1;
}

HRESULT Mp4AtomReader::Descend()
{
    if (type_ == kMeta) {
        // Version and flags come before the children.
        if (remaining_ >= 4)
            Pass(4);
        else
            remaining_ = -1;
    }
    // Pushed even when entering fails, so that one Ascend undoes one Descend; the item readers
    // call Ascend whatever happened.
    parents_.push_back(remaining_);
    if (remaining_ >= 8 && ReadHeader())
        return S_OK;
    return E_FAIL;
}

HRESULT Mp4AtomReader::NextSibling()
{
    if (parents_.back() <= 0 || remaining_ < 0)
        return E_FAIL;
    Pass(remaining_);
    // With the parent used up this succeeds and leaves the old type in place, so callers test
    // ParentHasBytes before they trust Type.
    if (parents_.back() > 0 && !ReadHeader())
        return E_FAIL;
    return S_OK;
}

HRESULT Mp4AtomReader::Ascend()
{
    if (parents_.size() <= 1)
        return E_FAIL;
    // What the children left unread, including a tail too short for a header. Once passed,
    // remaining is 0 and NextSibling goes straight to the next header; the type is still that of
    // the last header read inside.
    remaining_ = parents_.back();
    parents_.pop_back();
    if (remaining_ < 0)
        return E_FAIL;
    Pass(remaining_);
    return S_OK;
}

HRESULT Mp4AtomReader::FindChild(std::uint32_t type)
{
    // The current atom is tested first, so calls can be chained: each success stands on the first
    // child of the atom found.
    while (ParentHasBytes()) {
        if (type_ == type)
            return Descend();
        if (FAILED(NextSibling()))
            return E_FAIL;
    }
    return E_FAIL;
}

bool Mp4AtomReader::EnterValue(bool (*accept)(std::uint32_t), std::uint32_t* indicator)
{
    while (ParentHasBytes()) {
        // The head comes off remaining, which leaves the value's length: a "data" atom of 24 bytes
        // has 16 after its header and 8 of value.
        if (type_ == kData && remaining_ >= 8) {
            // Type indicator, then the locale.
            BYTE head[8];
            if (!ReadBytes(head, sizeof head))
                return false;
            *indicator = BigEndian32(head);
            if (accept(*indicator))
                return true;
        }
        if (FAILED(NextSibling()))
            return false;
    }
    return false;
}

int Mp4AtomReader::ReadTextValue(std::wstring& out)
{
    if (remaining_ < 1 || remaining_ > static_cast<std::int64_t>(kMaxTextSize))
        return 0;
    // The text ends at its first NUL, as the UTF-8 decoder reads it.
    char buffer[kMaxTextSize + 1];
    const std::size_t length = static_cast<std::size_t>(remaining_);
    if (!ReadBytes(buffer, length))
        return 0;
    buffer[length] = '\0';
    std::wstring text;
    Utf8ToWide(buffer, text);
    // A text that is empty after trimming still counts as stored, so callers that need words test
    // for that.
    TrimWhiteSpace(text);
    out = std::move(text);
    return 1;
}

int Mp4AtomReader::ReadText(std::wstring& out)
{
    int stored = 0;
    std::uint32_t indicator = 0;
    if (SUCCEEDED(Descend()) && EnterValue(IsText, &indicator))
        stored = ReadTextValue(out);
    Ascend();
    return stored;
}

int Mp4AtomReader::ReadFixed(BYTE* buffer, std::size_t length)
{
    int stored = 0;
    std::uint32_t indicator = 0;
    // Only the first raw value is tried: a shorter one gives 0, and the tail of a longer one is
    // passed over by Ascend.
    if (SUCCEEDED(Descend()) && EnterValue(IsRaw, &indicator) && remaining_ >= static_cast<std::int64_t>(length))
        stored = ReadBytes(buffer, length) ? 1 : 0;
    Ascend();
    return stored;
}

int Mp4AtomReader::ReadBlob(std::vector<BYTE>& bytes)
{
    int stored = 0;
    std::uint32_t indicator = 0;
    // The limit is checked before the resize because the length comes from the file.
    if (SUCCEEDED(Descend()) && EnterValue(IsPicture, &indicator) && remaining_ > 0 && remaining_ <= kMaxBlobSize) {
        try {
            bytes.resize(static_cast<std::size_t>(remaining_));
            stored = ReadBytes(bytes.data(), bytes.size()) ? 1 : 0;
        } catch (const std::bad_alloc&) {
            stored = 0;
        }
        if (!stored)
            bytes.clear();
    }
    Ascend();
    return stored;
}

int Mp4AtomReader::ReadGenre(std::wstring& out)
{
    int stored = 0;
    std::uint32_t indicator = 0;
    if (SUCCEEDED(Descend()) && EnterValue(IsGenre, &indicator)) {
        if (indicator == kIndicatorText) {
            stored = ReadTextValue(out);
        } else if (remaining_ >= 2) {
            BYTE number[2];
            // Stored numbers start at 1, the name table at 0: a second byte of 18 asks for entry
            // 17. The first byte is ignored, 0 stores nothing, and a number without a name stores
            // an empty text.
            if (ReadBytes(number, sizeof number) && number[1] != 0) {
                const char* name = Id3v1GenreName(number[1] - 1u);
                out = name ? Windows1252ToWide(name) : std::wstring();
                stored = 1;
            }
        }
    }
    Ascend();
    return stored;
}

void Mp4AtomReader::Close()
{
    file_.Reset();
}

bool Mp4AtomReader::ReadBytes(void* buffer, std::size_t length)
{
    auto* target = static_cast<BYTE*>(buffer);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t count = ::pread(file_.Get(), target + done, length - done, position_ + static_cast<off_t>(done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        done += static_cast<std::size_t>(count);
    }
    // Counted in full even after a short read, so the position and the counts stay in step.
    Pass(static_cast<std::int64_t>(length));
    return done == length;
}

// Moves without any file access. The count must not exceed what the innermost enclosing atom has
// left, which callers check first.
void Mp4AtomReader::Pass(std::int64_t count)
{
    position_ += count;
    remaining_ -= count;
    for (std::int64_t& left : parents_)
        left -= count;
}
