/*
 * Opens the ASF header once and copies its attributes into the media record, with separate helpers
 * for name lists and pictures. Most texts go straight into their fields, while title and user
 * rating have rules about what may replace them. The order of reads matters where several
 * attributes feed one field. The header stays open after Read until Close or the destructor.
 */
#include "medialib/metadata/tags/WmaTagReader.h"

#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/TagText.h"
#include "medialib/metadata/TagWhiteSpace.h"
#include "medialib/metadata/tags/AsfAttributeReads.h"
#include "medialib/metadata/tags/ByteOrder.h"
#include "medialib/metadata/tags/EmbeddedPicture.h"
#include "medialib/metadata/tags/FormatHexBytes.h"

namespace {

constexpr BYTE kPictureOther = 0;
constexpr BYTE kPictureFrontCover = 3;
constexpr std::size_t kNoTerminator = static_cast<std::size_t>(-1);

// The length of a UTF-16LE text with its terminator at the start of bytes.
std::size_t TerminatedUtf16Length(std::span<const BYTE> bytes)
{
    // Stepping by whole UTF-16 units keeps zeros of two neighbouring units from passing as a
    // terminator: 41 00 00 01 holds two characters and no end. The result counts the terminator,
    // so an empty text has length 2.
    for (std::size_t offset = 0; offset + 1 < bytes.size(); offset += 2) {
        if (bytes[offset] == 0 && bytes[offset + 1] == 0)
            return offset + 2;
    }
    return kNoTerminator;
}

// The picture bytes of a stored picture value: type, data length, MIME type and
// description (both NUL-terminated UTF-16LE), data. Empty when the value is cut short.
std::span<const BYTE> PictureData(std::span<const BYTE> value)
{
    // One type byte and four length bytes come before the texts. With the MIME type "image/png"
    // (20 bytes with its terminator) and an empty description (2), the data starts at byte 27.
    constexpr std::size_t kFixedSize = 5;
    if (value.size() < kFixedSize)
        return {};
    const std::uint32_t length = LittleEndian32(value.data() + 1);
    std::span<const BYTE> rest = value.subspan(kFixedSize);
    for (int text = 0; text < 2; ++text) {
        const std::size_t textLength = TerminatedUtf16Length(rest);
        if (textLength == kNoTerminator)
            return {};
        rest = rest.subspan(textLength);
    }
    // The stored length is checked against what is left after both texts; bytes beyond that length
    // are not part of the picture.
    if (length > rest.size())
        return {};
    return rest.first(length);
}

} // namespace

int WmaTagReader::Read(const std::wstring& path, MediaInfo* info, int* busy)
{
    if (FAILED(header_.Open(path, busy)))
        return 0;
    // The title is read into a local first, so that a missing or empty one leaves the record's
    // title and its titleFromName flag alone.
    std::wstring title;
    ReadAsfText(header_, L"Title", title);
    if (!title.empty()) {
        info->title = std::move(title);
        info->titleFromName = 1;
    }
    ReadAsfText(header_, L"WM/AlbumTitle", info->album);
    if (ReadAsfText(header_, L"WM/Year", info->date))
        CompleteTagDate(info->date);
    ReadAsfText(header_, L"WM/Genre", info->genre);
    if (ReadAsfText(header_, L"WM/TrackNumber", info->originalTrackNumber))
        MakeTrackNumeric(info->originalTrackNumber);
    // Both attributes feed the same artist list, with the album artists handed over first.
    ReadNameList(L"WM/AlbumArtist", info->artists);
    ReadNameList(L"Author", info->artists);
    ReadPicture(L"WM/Picture", path, info->artResource);
    std::span<const BYTE> toc;
    if (header_.GetBytes(L"WM/MCDI", &toc) && !toc.empty())
        FormatHexBytes(toc.data(), toc.size(), info->toc);
    ReadAsfText(header_, L"WM/Publisher", info->publisher);
    ReadNameList(L"WM/Director", info->directors);
    ReadAsfText(header_, L"WM/ParentalRating", info->rating);
    // The first source that yields a non-empty rating wins. The test comes before the read, so a
    // rating already in the record is kept as well.
    for (const wchar_t* rating : {L"Rating", L"WM/SharedUserRating", L"WM/ProviderRating"}) {
        if (!info->userRating.empty())
            break;
        ReadAsfText(header_, rating, info->userRating);
    }
    ReadAsfMediaClass(header_, info->upnpClass);
    ReadAsfDurationAndBitrate(header_, info->resource);
    return 1;
}

void WmaTagReader::ReadPicture(std::wstring_view name, const std::wstring& path, ResourceInfo& art) const
{
    for (WORD index : header_.GetAttributeIndices(name)) {
        std::span<const BYTE> value;
        if (!header_.GetBytesByIndex(index, &value) || value.empty())
            continue;
        // Other picture types are passed over, but the first match ends the search: for the types
        // 4, 0, 3 the second value is used and the front cover after it is not looked at.
        if (value[0] != kPictureFrontCover && value[0] != kPictureOther)
            continue;
        const std::span<const BYTE> picture = PictureData(value);
        if (!picture.empty())
            ConvertEmbeddedPicture(picture, path, art);
        return;
    }
}

void WmaTagReader::Close()
{
    header_.Close();
}

void WmaTagReader::ReadNameList(std::wstring_view name, std::vector<std::wstring>& list) const
{
    for (WORD index : header_.GetAttributeIndices(name)) {
        std::wstring text;
        // A value that cannot be read as a string is skipped and the remaining ones are still
        // taken.
        if (!header_.GetStringByIndex(index, &text))
            continue;
        TrimWhiteSpace(text);
        SplitNameList(text, list);
    }
}
