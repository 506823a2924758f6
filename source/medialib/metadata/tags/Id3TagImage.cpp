#include "medialib/metadata/tags/Id3TagImage.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace {

constexpr std::size_t kTagHeaderSize = 10;

constexpr std::uint8_t kTagUnsynchronised = 0x80;
// ID3v2.2: the whole tag is compressed; ID3v2.3: an extended header follows.
constexpr std::uint8_t kTagCompressedOrExtended = 0x40;

constexpr std::uint8_t kFrameCompressed = 0x80;
constexpr std::uint8_t kFrameEncrypted = 0x40;
constexpr std::uint8_t kFrameGrouped = 0x20;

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

std::uint32_t SyncSafe(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0] & 0x7F) << 21 | static_cast<std::uint32_t>(bytes[1] & 0x7F) << 14 |
           static_cast<std::uint32_t>(bytes[2] & 0x7F) << 7 | (bytes[3] & 0x7F);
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

// The frame's data in the form id3lib reads whole, or empty to leave it out.
std::string NormalisedData(FrameForm form, std::string_view data, int majorVersion)
{
    switch (form) {
    case FrameForm::Text: {
        if (data.size() < 2 || (data[0] != 0 && data[0] != 1))
            return {};
        std::string_view text = data.substr(1);
        if (data[0] == 1)
            text = text.substr(0, text.size() & ~std::size_t{1});
        return text.empty() ? std::string() : std::string(1, data[0]) + std::string(text);
    }
    case FrameForm::Rating: {
        const std::size_t email = TerminatedLength(data, false);
        if (email == std::string_view::npos || email >= data.size())
            return {};
        return std::string(1, '\0') + data[email] + std::string(4, '\0');
    }
    case FrameForm::Picture: {
        if (data.empty() || (data[0] != 0 && data[0] != 1))
            return {};
        const bool utf16 = data[0] == 1;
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
        return std::string("\0\0", 2) + type + '\0' + std::string(data.substr(offset));
    }
    case FrameForm::Binary:
        return std::string(data);
    }
    return {};
}

// Copies the wanted frames of one tag body into the image.
void CopyFrames(std::string_view body, int majorVersion, std::string& frames)
{
    const std::size_t idSize = majorVersion == 2 ? 3 : 4;
    const std::size_t headerSize = majorVersion == 2 ? 6 : 10;
    std::size_t offset = 0;
    while (body.size() - offset >= headerSize && body[offset] != '\0') {
        const std::string_view header = body.substr(offset, headerSize);
        const std::uint32_t size = BigEndian(header.substr(idSize, majorVersion == 2 ? 3 : 4));
        if (size > body.size() - offset - headerSize)
            return;
        std::string_view data = body.substr(offset + headerSize, size);
        offset += headerSize + size;

        const FrameName* frame = FindFrame(header.substr(0, idSize), majorVersion);
        const std::uint8_t format = majorVersion == 2 ? 0 : static_cast<std::uint8_t>(header[9]);
        if (!frame || (format & (kFrameCompressed | kFrameEncrypted)))
            continue;
        if (format & kFrameGrouped) {
            if (data.empty())
                continue;
            data.remove_prefix(1);
        }
        const std::string normalised = NormalisedData(frame->form, data, majorVersion);
        if (normalised.empty())
            continue;
        frames += std::string(frame->v23) + BigEndianBytes(static_cast<std::uint32_t>(normalised.size())) +
                  std::string(2, '\0') + normalised;
    }
}

bool ReadExactly(ID3_Reader& file, std::string& bytes, std::size_t length)
{
    bytes.resize(length);
    return file.readChars(reinterpret_cast<ID3_Reader::char_type*>(bytes.data()),
                          static_cast<ID3_Reader::size_type>(length)) == length;
}

}  // namespace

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
        if (majorVersion < 4 && !(majorVersion == 2 && (flags & kTagCompressedOrExtended))) {
            if (flags & kTagUnsynchronised)
                body = Resynchronised(body);
            std::string_view frameBytes = body;
            if (majorVersion == 3 && (flags & kTagCompressedOrExtended)) {
                const std::uint64_t extended = frameBytes.size() >= 4 ? std::uint64_t{BigEndian(frameBytes.substr(0, 4))} + 4 : 0;
                frameBytes.remove_prefix(extended > 0 && extended <= frameBytes.size() ? extended : frameBytes.size());
            }
            CopyFrames(frameBytes, majorVersion, frames);
        }
        if (available < size || end - position <= kTagHeaderSize + size)
            break;
        position += kTagHeaderSize + size;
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
