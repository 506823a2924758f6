/*
 * Copies the items of an MP4 file's item list into a media record, and tells whether that list
 * holds an "apID" item. Both jobs go down through moov, udta, meta and ilst, entering the first
 * atom of each type, and then step forward through the items. The atom reader carries the position
 * between calls, so the order of the calls decides what is read.
 */
#include "medialib/metadata/tags/Mp4TagReader.h"

#include <vector>

#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/TagText.h"
#include "medialib/metadata/tags/EmbeddedPicture.h"
#include "medialib/metadata/tags/Mp4AtomReader.h"

namespace {

// The literals are split where the next letter is a hex digit: "\xA9alb" would take "a" and "b"
// into the escape, while the "n" of "nam" ends it.
constexpr std::uint32_t kTitle = AtomType("\xA9nam");
constexpr std::uint32_t kArtist = AtomType("\xA9"
                                           "ART");
constexpr std::uint32_t kAlbum = AtomType("\xA9"
                                          "alb");
constexpr std::uint32_t kDay = AtomType("\xA9"
                                        "day");
constexpr std::uint32_t kDirector = AtomType("\xA9"
                                             "dir");
constexpr std::uint32_t kGenreText = AtomType("\xA9gen");
constexpr std::uint32_t kGenre = AtomType("gnre");
constexpr std::uint32_t kTrack = AtomType("trkn");
constexpr std::uint32_t kCover = AtomType("covr");
constexpr std::uint32_t kAccountId = AtomType("apID");

// Stands the reader on the first item of the file's item list.
bool OpenItemList(Mp4AtomReader& reader, const std::wstring& path, int* busy)
{
    return SUCCEEDED(reader.Open(path, busy)) && SUCCEEDED(reader.FindChild(AtomType("moov")))
        && SUCCEEDED(reader.FindChild(AtomType("udta"))) && SUCCEEDED(reader.FindChild(AtomType("meta")))
        && SUCCEEDED(reader.FindChild(AtomType("ilst")));
}

void ReadItem(Mp4AtomReader& reader, const std::wstring& path, MediaInfo* info)
{
    std::wstring text;
    switch (reader.Type()) {
    case kTitle:
        // An empty title is dropped, so it neither replaces an earlier one nor sets the flag.
        if (reader.ReadText(text) && !text.empty()) {
            info->title = text;
            info->titleFromName = 1;
        }
        break;
    case kArtist:
        if (reader.ReadText(text) && !text.empty())
            SplitNameList(text, info->artists);
        break;
    case kAlbum:
        if (reader.ReadText(text))
            info->album = text;
        break;
    case kDay:
        if (reader.ReadText(text)) {
            info->date = text;
            CompleteTagDate(info->date);
        }
        break;
    case kDirector:
        if (reader.ReadText(text) && !text.empty())
            SplitNameList(text, info->directors);
        break;
    case kGenreText:
    case kGenre:
        reader.ReadGenre(info->genre);
        break;
    case kTrack: {
        // Reserved, track number and count, each 16-bit big-endian.
        BYTE value[4];
        // The low half of the word is the number: bytes 0, 0, 1, 2 give "258".
        if (reader.ReadFixed(value, sizeof value))
            info->originalTrackNumber = std::to_wstring(value[2] << 8 | value[3]);
        break;
    }
    case kCover: {
        std::vector<BYTE> picture;
        if (reader.ReadBlob(picture))
            ConvertEmbeddedPicture(picture, path, info->artResource);
        break;
    }
    default:
        break;
    }
}

} // namespace

// Returns 1 once the list has a first item, even if no field was filled; an empty list gives 0.
int Mp4TagReader::Read(const std::wstring& path, MediaInfo* info, int* busy)
{
    Mp4AtomReader reader;
    if (!OpenItemList(reader, path, busy))
        return 0;
    while (reader.ParentHasBytes()) {
        ReadItem(reader, path, info);
        // An item that was read has been left at its end, so this only fetches the next header; an
        // item of another type is skipped whole here. A failure ends the walk but keeps the fields
        // already filled.
        if (FAILED(reader.NextSibling()))
            break;
    }
    reader.Close();
    return 1;
}

int Mp4TagReader::HasAccountIdAtom(const std::wstring& path)
{
    Mp4AtomReader reader;
    int busy = 0;
    if (!OpenItemList(reader, path, &busy))
        return 0;
    while (reader.ParentHasBytes()) {
        // The type alone decides; the value is not read.
        if (reader.Type() == kAccountId)
            return 1;
        if (FAILED(reader.NextSibling()))
            break;
    }
    return 0;
}

bool Mp4HasAccountIdAtom(const std::wstring& path)
{
    return Mp4TagReader::HasAccountIdAtom(path) != 0;
}
