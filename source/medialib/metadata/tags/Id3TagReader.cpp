#include "medialib/metadata/tags/Id3TagReader.h"

#include <id3/readers.h>
#include <id3/tag.h>

#include <cstdio>
#include <span>
#include <string_view>

#include "common/UpnpValue.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/TagText.h"
#include "medialib/metadata/TagWhiteSpace.h"
#include "medialib/metadata/tags/EmbeddedPicture.h"
#include "medialib/metadata/tags/FormatHexBytes.h"
#include "medialib/metadata/tags/Id3FileReader.h"
#include "medialib/metadata/tags/Id3GenreTable.h"
#include "medialib/metadata/tags/Id3TagImage.h"
#include "platform/text/Utf.h"
#include "platform/text/Windows1252.h"

namespace {

// The frame, field and tag numbers that the reader was written against.
static_assert(ID3FID_PICTURE == 2 && ID3FID_CDID == 14 && ID3FID_POPULARIMETER == 19 && ID3FID_ALBUM == 29
              && ID3FID_CONTENTTYPE == 32 && ID3FID_TITLE == 47 && ID3FID_LEADARTIST == 61 && ID3FID_BAND == 62
              && ID3FID_PUBLISHER == 67 && ID3FID_TRACKNUM == 68 && ID3FID_YEAR == 80);
static_assert(ID3FN_TEXT == 2 && ID3FN_DATA == 4 && ID3FN_RATING == 8 && ID3FN_PICTURETYPE == 11);
static_assert(ID3TT_ID3V2 == 2 && (ID3TT_ID3V1 | ID3TT_MUSICMATCH) == 17);
static_assert(ID3TE_UTF16 == 1 && ID3TE_UTF8 == 3);

constexpr float kRatingScale = 1.0f / 51.0f;

// Every frame of that id: id3lib's Find goes round the frames of an id from its
// cursor, so the walk ends when the first frame found comes back.
template <class Visit>
void ForEachFrame(const ID3_Tag& tag, ID3_FrameID id, Visit visit)
{
    ID3_Frame* const first = tag.Find(id);
    for (ID3_Frame* frame = first; frame;) {
        if (!visit(*frame))
            return;
        frame = tag.Find(id);
        if (frame == first)
            return;
    }
}

// The field's text, empty when it has none. Encoding 1 comes from id3lib in
// big-endian order whichever byte-order mark the frame had, so each character is
// swapped; id3lib hands out no text for the encodings it does not read (2 and 3
// in an ID3v2.3 tag).
std::wstring FieldText(const ID3_Field& field)
{
    std::wstring text;
    if (const unicode_t* unicode = field.GetRawUnicodeText()) {
        std::u16string units(reinterpret_cast<const char16_t*>(unicode), field.Size() / 2);
        if (field.GetEncoding() == ID3TE_UTF16) {
            for (char16_t& unit : units)
                unit = static_cast<char16_t>(unit << 8 | unit >> 8);
        }
        text = Utf16ToWide(units);
    } else if (const char* narrow = field.GetRawText()) {
        const std::string_view bytes(narrow, field.Size());
        text = field.GetEncoding() == ID3TE_UTF8 ? Utf8ToWide(bytes) : Windows1252ToWide(bytes);
    }
    // A text ends at its first NUL.
    if (const std::size_t end = text.find(L'\0'); end != std::wstring::npos)
        text.resize(end);
    return text;
}

// "(n)" stands for genre n of the ID3v1 list; whatever follows the ")" is dropped.
void ApplyGenreNumber(std::wstring& text)
{
    if (text.empty() || text[0] != L'(')
        return;
    std::size_t end = 1;
    while (end < text.size() && text[end] >= L'0' && text[end] <= L'9')
        ++end;
    if (end >= text.size() || text[end] != L')')
        return;
    const LONG number = UpnpValue::ParseLong(std::wstring_view(text).substr(1, end - 1));
    const char* name = number >= 0 ? Id3v1GenreName(static_cast<std::size_t>(number)) : nullptr;
    text = name ? Windows1252ToWide(name) : std::wstring();
}

// Reads the text field of a frame into target; an empty text leaves target alone.
void ReadFrameText(const ID3_Frame& frame, ID3_FrameID id, std::wstring& target)
{
    const ID3_Field* field = frame.GetField(ID3FN_TEXT);
    if (!field || field->GetType() != ID3FTY_TEXTSTRING)
        return;
    std::wstring text = FieldText(*field);
    if (text.empty())
        return;
    if (id == ID3FID_CONTENTTYPE)
        ApplyGenreNumber(text);
    target = std::move(text);
    TrimWhiteSpace(target);
}

void ReadText(const ID3_Tag& tag, ID3_FrameID id, std::wstring& target)
{
    if (const ID3_Frame* frame = tag.Find(id))
        ReadFrameText(*frame, id, target);
}

void ReadNames(const ID3_Tag& tag, ID3_FrameID id, std::vector<std::wstring>& names)
{
    ForEachFrame(tag, id, [&](const ID3_Frame& frame) {
        std::wstring text;
        ReadFrameText(frame, id, text);
        SplitNameList(text, names);
        return true;
    });
}

void ReadRating(const ID3_Tag& tag, std::wstring& rating)
{
    long long sum = 0;
    long long count = 0;
    ForEachFrame(tag, ID3FID_POPULARIMETER, [&](const ID3_Frame& frame) {
        const ID3_Field* field = frame.GetField(ID3FN_RATING);
        if (field && field->GetType() == ID3FTY_INTEGER) {
            const auto value = static_cast<std::int32_t>(field->Get());
            if (value >= 0) {
                sum += value;
                ++count;
            }
        }
        return true;
    });
    if (count == 0)
        return;
    const float stars = static_cast<float>(sum / count) * kRatingScale;
    wchar_t text[32];
    std::swprintf(text, std::size(text), L"%.1f", static_cast<double>(stars));
    rating = text;
}

std::span<const BYTE> FieldBytes(const ID3_Field* field)
{
    if (!field || field->GetType() != ID3FTY_BINARY || !field->GetRawBinary())
        return {};
    return {field->GetRawBinary(), field->Size()};
}

// The first picture that is of type "other" or "front cover", or whose type is
// not given as a number.
void ReadPicture(const ID3_Tag& tag, const std::wstring& path, MediaInfo* info)
{
    ForEachFrame(tag, ID3FID_PICTURE, [&](const ID3_Frame& frame) {
        const ID3_Field* type = frame.GetField(ID3FN_PICTURETYPE);
        if (type && type->GetType() == ID3FTY_INTEGER && type->Get() != 0 && type->Get() != 3)
            return true;
        const std::span<const BYTE> bytes = FieldBytes(frame.GetField(ID3FN_DATA));
        if (!bytes.empty())
            ConvertEmbeddedPicture(bytes, path, info->artResource);
        return false;
    });
}

void ReadCdIdentifier(const ID3_Tag& tag, std::wstring& toc)
{
    const ID3_Frame* frame = tag.Find(ID3FID_CDID);
    if (!frame)
        return;
    const std::span<const BYTE> bytes = FieldBytes(frame->GetField(ID3FN_DATA));
    if (!bytes.empty())
        FormatHexBytes(bytes.data(), bytes.size(), toc);
}

} // namespace

int Id3TagReader::Read(const std::wstring& path, MediaInfo* info, int* busy)
{
    Id3FileReader reader;
    if (FAILED(reader.Open(path, busy)))
        return 0;

    // The ID3v2 frames reach id3lib only as the checked copy (see Id3TagImage.h).
    ID3_Tag tag(nullptr);
    std::wstring title;
    std::string image;
    if (BuildId3v2Image(reader, image)) {
        ID3_MemoryReader imageReader(image.data(), static_cast<ID3_Reader::size_type>(image.size()));
        tag.Link(imageReader, ID3TT_ID3V2);
        ReadText(tag, ID3FID_TITLE, title);
    }
    if (title.empty()) {
        tag.Clear();
        reader.setCur(0);
        tag.Link(reader, ID3TT_ID3V1 | ID3TT_MUSICMATCH);
        ReadText(tag, ID3FID_TITLE, title);
    }

    int found = 0;
    if (!title.empty()) {
        info->title = title;
        info->titleFromName = 1;
        found = 1;
    }
    ReadText(tag, ID3FID_ALBUM, info->album);
    ReadText(tag, ID3FID_YEAR, info->date);
    CompleteTagDate(info->date);
    ReadText(tag, ID3FID_CONTENTTYPE, info->genre);
    ReadText(tag, ID3FID_TRACKNUM, info->originalTrackNumber);
    MakeTrackNumeric(info->originalTrackNumber);
    ReadRating(tag, info->userRating);
    ReadNames(tag, ID3FID_LEADARTIST, info->artists);
    if (info->artists.empty())
        ReadNames(tag, ID3FID_BAND, info->artists);
    ReadPicture(tag, path, info);
    ReadCdIdentifier(tag, info->toc);
    ReadText(tag, ID3FID_PUBLISHER, info->publisher);
    reader.close();
    return found;
}
