#include "medialib/metadata/tags/Id3TagImage.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/text/Utf.h"
#include "platform/text/Windows1252.h"

namespace {

constexpr std::size_t kTagHeaderSize = 10;

constexpr std::uint8_t kTagUnsynchronised = 0x80;
// ID3v2.2: the whole tag is compressed; ID3v2.3 and v2.4: an extended header follows.
constexpr std::uint8_t kTagCompressedOrExtended = 0x40;
// ID3v2.4: a 10-byte footer follows the tag.
constexpr std::uint8_t kTagFooter = 0x10;

// ID3v2.3 frame format flags.
constexpr std::uint8_t kFrameCompressed = 0x80;
constexpr std::uint8_t kFrameEncrypted = 0x40;
constexpr std::uint8_t kFrameGrouped = 0x20;
// ID3v2.4 frame format flags.
constexpr std::uint8_t kFrame24Grouped = 0x40;
constexpr std::uint8_t kFrame24Compressed = 0x08;
constexpr std::uint8_t kFrame24Encrypted = 0x04;
constexpr std::uint8_t kFrame24Unsynchronised = 0x02;
constexpr std::uint8_t kFrame24DataLength = 0x01;

// Text encodings: Windows-1252, UTF-16 with a byte-order mark, UTF-16BE, UTF-8.
constexpr char kEncodingNarrow = 0;
constexpr char kEncodingUtf16 = 1;
constexpr char kEncodingUtf16BigEndian = 2;
constexpr char kEncodingUtf8 = 3;

enum class FrameForm { Text, Rating, Picture, Binary };

struct FrameName {
    std::string_view v22;
    std::string_view v23;
    FrameForm form;
};

constexpr std::array<FrameName, 11> kFrames = {{
    {"TT2", "TIT2", FrameForm::Text},
    {"TAL", "TALB", FrameForm::Text},
    {"TYE", "TYER", FrameForm::Text},
    {"TCO", "TCON", FrameForm::Text},
    {"TRK", "TRCK", FrameForm::Text},
    {"TP1", "TPE1", FrameForm::Text},
    {"TP2", "TPE2", FrameForm::Text},
    {"TPB", "TPUB", FrameForm::Text},
    {"POP", "POPM", FrameForm::Rating},
    {"PIC", "APIC", FrameForm::Picture},
    {"MCI", "MCDI", FrameForm::Binary},
}};

bool IsSyncSafe(std::string_view bytes)
{
    for (char byte : bytes) {
        if (static_cast<std::uint8_t>(byte) >= 0x80)
            return false;
    }
    return true;
}

std::uint32_t SyncSafe(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0] & 0x7F) << 21 | static_cast<std::uint32_t>(bytes[1] & 0x7F) << 14
        | static_cast<std::uint32_t>(bytes[2] & 0x7F) << 7 | (bytes[3] & 0x7F);
}

std::uint32_t BigEndian(std::string_view bytes)
{
    std::uint32_t value = 0;
    for (char byte : bytes)
        value = value << 8 | static_cast<std::uint8_t>(byte);
    return value;
}

std::string BigEndianBytes(std::uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

const FrameName* FindFrame(std::string_view id, int majorVersion)
{
    // ID3v2.4 keeps the year in its recording time.
    if (majorVersion == 4 && id == "TDRC")
        id = "TYER";
    for (const FrameName& frame : kFrames) {
        if (id == (majorVersion == 2 ? frame.v22 : frame.v23))
            return &frame;
    }
    return nullptr;
}

std::string Resynchronised(std::string_view data)
{
    std::string synced;
    synced.reserve(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        synced.push_back(data[i]);
        if (static_cast<std::uint8_t>(data[i]) == 0xFF && i + 1 < data.size() && data[i + 1] == '\0')
            ++i;
    }
    return synced;
}

// The length of a text ending in its terminator (one NUL, or two aligned NULs for
// UTF-16), or npos when it has none.
std::size_t TerminatedLength(std::string_view text, bool utf16)
{
    if (!utf16) {
        const std::size_t end = text.find('\0');
        return end == std::string_view::npos ? end : end + 1;
    }
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        if (text[i] == '\0' && text[i + 1] == '\0')
            return i + 2;
    }
    return std::string_view::npos;
}

bool IsUtf16(char encoding)
{
    return encoding == kEncodingUtf16 || encoding == kEncodingUtf16BigEndian;
}

// The values of an ID3v2.4 text, which ends each with a NUL (two aligned ones in
// UTF-16); the last may go without.
std::vector<std::string_view> TextValues(std::string_view text, bool utf16)
{
    std::vector<std::string_view> values;
    while (!text.empty()) {
        const std::size_t length = TerminatedLength(text, utf16);
        if (length == std::string_view::npos) {
            values.push_back(text);
            break;
        }
        values.push_back(text.substr(0, length - (utf16 ? 2 : 1)));
        text.remove_prefix(length);
    }
    return values;
}

// A UTF-16 value: its own byte-order mark decides, else the one met before in the
// frame (*bigEndian), else big-endian.
std::wstring DecodeUtf16(std::string_view bytes, bool* bigEndian)
{
    if (bytes.size() >= 2 && (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))) {
        *bigEndian = bytes[0] == '\xFE';
        bytes.remove_prefix(2);
    }
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t unit = 0; unit < units.size(); ++unit) {
        const auto first = static_cast<std::uint8_t>(bytes[2 * unit]);
        const auto second = static_cast<std::uint8_t>(bytes[2 * unit + 1]);
        units[unit] = static_cast<char16_t>(*bigEndian ? first << 8 | second : second << 8 | first);
    }
    return Utf16ToWide(units);
}

std::wstring DecodeText(char encoding, std::string_view bytes, bool* bigEndian)
{
    switch (encoding) {
    case kEncodingNarrow:
        return Windows1252ToWide(bytes);
    case kEncodingUtf8:
        return Utf8ToWide(bytes);
    case kEncodingUtf16BigEndian:
        *bigEndian = true;
        return DecodeUtf16(bytes, bigEndian);
    default:
        return DecodeUtf16(bytes, bigEndian);
    }
}

// A text frame's data in encoding 1, big-endian with its byte-order mark; id3lib hands
// out no text for encodings 2 and 3.
std::string Utf16TextData(std::wstring_view text)
{
    std::string data = "\x01\xFE\xFF";
    for (char16_t unit : WideToUtf16(text)) {
        data.push_back(static_cast<char>(unit >> 8));
        data.push_back(static_cast<char>(unit & 0xFF));
    }
    return data;
}

// An ID3v2.4 genre of bare digits is the ID3v1 genre of that number, as "(n)" is.
void MarkGenreNumber(std::wstring& genre)
{
    if (!genre.empty() && genre.find_first_not_of(L"0123456789") == std::wstring::npos)
        genre = L"(" + genre + L")";
}

// The data of the copied text frames: ID3v2.2 and v2.3 texts as they are (encodings
// 2 and 3 turned into 1); each ID3v2.4 value decoded and written in encoding 1, the
// names one frame per value and every other text its first value.
std::vector<std::string> TextFrames(std::string_view id, std::string_view data, int majorVersion)
{
    if (data.size() < 2)
        return {};
    const char encoding = data[0];
    std::string_view text = data.substr(1);
    if (encoding < kEncodingNarrow || encoding > kEncodingUtf8)
        return {};
    if (IsUtf16(encoding))
        text = text.substr(0, text.size() & ~std::size_t{1});
    if (majorVersion < 4) {
        if (text.empty())
            return {};
        if (encoding == kEncodingNarrow || encoding == kEncodingUtf16)
            return {std::string(1, encoding) + std::string(text)};
        bool bigEndian = true;
        return {Utf16TextData(DecodeText(encoding, text, &bigEndian))};
    }
    const bool names = id == "TPE1" || id == "TPE2";
    std::vector<std::string> copies;
    bool bigEndian = true;
    for (std::string_view value : TextValues(text, IsUtf16(encoding))) {
        std::wstring decoded = DecodeText(encoding, value, &bigEndian);
        if (id == "TCON")
            MarkGenreNumber(decoded);
        if (!decoded.empty())
            copies.push_back(Utf16TextData(decoded));
        if (!names)
            break;
    }
    return copies;
}

// The frame's data in the forms id3lib reads whole (one for each copy of the frame),
// none to leave it out.
std::vector<std::string> NormalisedData(const FrameName& frame, std::string_view data, int majorVersion)
{
    switch (frame.form) {
    case FrameForm::Text:
        return TextFrames(frame.v23, data, majorVersion);
    case FrameForm::Rating: {
        const std::size_t email = TerminatedLength(data, false);
        if (email == std::string_view::npos || email >= data.size())
            return {};
        return {std::string(1, '\0') + data[email] + std::string(4, '\0')};
    }
    case FrameForm::Picture: {
        if (data.empty() || data[0] < kEncodingNarrow || data[0] > kEncodingUtf8)
            return {};
        const bool utf16 = IsUtf16(data[0]);
        std::size_t offset = 1;
        if (majorVersion == 2) {
            offset += 3;
        } else {
            const std::size_t mime = TerminatedLength(data.substr(offset), false);
            if (mime == std::string_view::npos)
                return {};
            offset += mime;
        }
        if (offset >= data.size())
            return {};
        const char type = data[offset++];
        const std::size_t description = TerminatedLength(data.substr(offset), utf16);
        if (description == std::string_view::npos || offset + description >= data.size())
            return {};
        offset += description;
        return {std::string("\0\0", 2) + type + '\0' + std::string(data.substr(offset))};
    }
    case FrameForm::Binary:
        return {std::string(data)};
    }
    return {};
}

std::string FrameBytes(std::string_view id, std::string_view data)
{
    return std::string(id) + BigEndianBytes(static_cast<std::uint32_t>(data.size())) + std::string(2, '\0')
        + std::string(data);
}

// The frame's data without what ID3v2.3 and v2.4 put in front of it (a group byte,
// then in v2.4 a data-length indicator) and resynchronised where v2.4 says so. False
// for compressed and encrypted frames, and for frames too short for their flags.
bool FramePayload(std::uint8_t format, int majorVersion, bool tagUnsynchronised, std::string_view& data,
                  std::string& resynchronised)
{
    if (majorVersion == 3) {
        if (format & (kFrameCompressed | kFrameEncrypted))
            return false;
        if (format & kFrameGrouped) {
            if (data.empty())
                return false;
            data.remove_prefix(1);
        }
        return true;
    }
    if (majorVersion != 4)
        return true;
    if (format & (kFrame24Compressed | kFrame24Encrypted))
        return false;
    const std::size_t extra = (format & kFrame24Grouped ? 1 : 0) + (format & kFrame24DataLength ? 4 : 0);
    if (data.size() < extra)
        return false;
    data.remove_prefix(extra);
    if (tagUnsynchronised || (format & kFrame24Unsynchronised)) {
        resynchronised = Resynchronised(data);
        data = resynchronised;
    }
    return true;
}

// Copies the wanted frames of one tag body into the image. An ID3v2.4 recording time
// becomes the year; a year frame of that tag counts only without one.
void CopyFrames(std::string_view body, int majorVersion, bool tagUnsynchronised, std::string& frames)
{
    const std::size_t idSize = majorVersion == 2 ? 3 : 4;
    const std::size_t headerSize = majorVersion == 2 ? 6 : 10;
    std::string recordingTimes;
    std::string years;
    std::size_t offset = 0;
    while (body.size() - offset >= headerSize && body[offset] != '\0') {
        const std::string_view header = body.substr(offset, headerSize);
        const std::string_view sizeBytes = header.substr(idSize, majorVersion == 2 ? 3 : 4);
        // Where the frame after a size that is not syncsafe would start is unknown.
        if (majorVersion == 4 && !IsSyncSafe(sizeBytes))
            break;
        const std::uint32_t size = majorVersion == 4 ? SyncSafe(reinterpret_cast<const std::uint8_t*>(sizeBytes.data()))
                                                     : BigEndian(sizeBytes);
        if (size > body.size() - offset - headerSize)
            break;
        std::string_view data = body.substr(offset + headerSize, size);
        offset += headerSize + size;

        const std::string_view id = header.substr(0, idSize);
        const FrameName* frame = FindFrame(id, majorVersion);
        const std::uint8_t format = majorVersion == 2 ? 0 : static_cast<std::uint8_t>(header[9]);
        std::string resynchronised;
        if (!frame || !FramePayload(format, majorVersion, tagUnsynchronised, data, resynchronised))
            continue;
        std::string& target = majorVersion != 4 ? frames
            : id == "TDRC"                      ? recordingTimes
            : id == "TYER"                      ? years
                                                : frames;
        for (const std::string& normalised : NormalisedData(*frame, data, majorVersion))
            target += FrameBytes(frame->v23, normalised);
    }
    frames += recordingTimes.empty() ? years : recordingTimes;
}

bool ReadExactly(ID3_Reader& file, std::string& bytes, std::size_t length)
{
    bytes.resize(length);
    return file.readChars(reinterpret_cast<ID3_Reader::char_type*>(bytes.data()),
                          static_cast<ID3_Reader::size_type>(length))
        == length;
}

} // namespace

bool BuildId3v2Image(ID3_Reader& file, std::string& image)
{
    const ID3_Reader::pos_type end = file.getEnd();
    std::string frames;
    ID3_Reader::pos_type position = 0;
    for (;;) {
        file.setCur(position);
        std::string header;
        if (!ReadExactly(file, header, kTagHeaderSize) || !header.starts_with("ID3"))
            break;
        const auto* headerBytes = reinterpret_cast<const std::uint8_t*>(header.data());
        const int majorVersion = headerBytes[3];
        if (majorVersion < 2 || majorVersion > 4)
            break;
        const std::uint8_t flags = headerBytes[5];
        const std::uint32_t size = SyncSafe(headerBytes + 6);
        // A tag cut short by the end of the file gives the frames it holds.
        const std::uint32_t available = std::min<ID3_Reader::pos_type>(size, end - file.getCur());
        std::string body;
        ReadExactly(file, body, available);
        // A compressed ID3v2.2 tag gives nothing.
        const bool compressed = majorVersion == 2 && (flags & kTagCompressedOrExtended);
        if (majorVersion == 4) {
            std::string_view frameBytes = body;
            if (flags & kTagCompressedOrExtended) {
                // The ID3v2.4 extended header's size counts its own four bytes.
                const bool valid = frameBytes.size() >= 4 && IsSyncSafe(frameBytes.substr(0, 4));
                const std::uint32_t extended =
                    valid ? SyncSafe(reinterpret_cast<const std::uint8_t*>(frameBytes.data())) : 0;
                frameBytes.remove_prefix(extended >= 4 && extended <= frameBytes.size() ? extended : frameBytes.size());
            }
            CopyFrames(frameBytes, majorVersion, flags & kTagUnsynchronised, frames);
        } else if (!compressed) {
            if (flags & kTagUnsynchronised)
                body = Resynchronised(body);
            std::string_view frameBytes = body;
            if (majorVersion == 3 && (flags & kTagCompressedOrExtended)) {
                const std::uint64_t extended =
                    frameBytes.size() >= 4 ? std::uint64_t{BigEndian(frameBytes.substr(0, 4))} + 4 : 0;
                frameBytes.remove_prefix(extended > 0 && extended <= frameBytes.size() ? extended : frameBytes.size());
            }
            CopyFrames(frameBytes, majorVersion, false, frames);
        }
        const std::uint64_t tagSize =
            kTagHeaderSize + std::uint64_t{size} + (majorVersion == 4 && (flags & kTagFooter) ? kTagHeaderSize : 0);
        if (available < size || end - position <= tagSize)
            break;
        position += tagSize;
    }
    file.setCur(0);
    if (frames.empty())
        return false;
    const auto size = static_cast<std::uint32_t>(frames.size());
    image = std::string("ID3\x03\0\0", 6);
    for (int shift : {21, 14, 7, 0})
        image.push_back(static_cast<char>((size >> shift) & 0x7F));
    image += frames;
    return true;
}
