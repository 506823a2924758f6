/*
 * Supplies the table of reader functions through which the tag code reaches its formats. Small
 * adapters give the Windows Media, Exif and playlist readers the signatures the table needs.
 * Readers returns the installed table when there is one, else the built-in table, which is built
 * at its first use.
 */
#include <atomic>

#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/TagReader.h"
#include "medialib/metadata/playlists/PlaylistReader.h"
#include "medialib/metadata/tags/ApeTagReader.h"
#include "medialib/metadata/tags/DvrMsTagReader.h"
#include "medialib/metadata/tags/ExifReader.h"
#include "medialib/metadata/tags/FlacTagReader.h"
#include "medialib/metadata/tags/Id3TagReader.h"
#include "medialib/metadata/tags/Mp4TagReader.h"
#include "medialib/metadata/tags/OggTagReader.h"
#include "medialib/metadata/tags/WmaTagReader.h"
#include "platform/text/Utf.h"
#include "platform/text/Windows1252.h"

namespace {

int ReadWindowsMedia(const std::wstring& path, MediaInfo* info, int* busy)
{
    WmaTagReader reader;
    const int found = reader.Read(path, info, busy);
    reader.Close();
    return found;
}

// Exif texts are narrow: UTF-8 when they are valid UTF-8, else Windows-1252 (ASCII is
// both).
std::wstring ExifText(const std::string& text)
{
    // The text goes to wide and back: bytes that are not valid UTF-8 cannot come back unchanged. A
    // lone byte E9 fails the comparison and is read as Windows-1252, giving é.
    std::wstring wide = Utf8ToWide(text);
    return WideToUtf8(wide) == text ? wide : Windows1252ToWide(text);
}

int ReadExif(const std::wstring& path, std::wstring* dateTime, std::wstring* description, int* busy)
{
    // Both texts are assigned after a successful read, so a failure leaves the caller's strings as
    // they were.
    ExifReader reader;
    if (!reader.ReadFile(path, busy))
        return 0;
    *dateTime = ExifText(reader.DateTime());
    *description = ExifText(reader.Description());
    return 1;
}

int ReadPlaylist(const std::wstring& path, MediaInfo* info, int* busy)
{
    return PlaylistReader::ReadFile(path, info->playlistEntries, info->movieSet, busy);
}

const TagReaderTable& BuiltInReaders()
{
    static const TagReaderTable readers{
        .byExtension =
            {
                {"ogg", {L".ogg", L".ogm"}, OggTagReader::Read},
                {"flac", {L".flac"}, FlacTagReader::Read},
                {"ape", {L".ape"}, ApeTagReader::Read},
                {"dvrMs", {L".dvr-ms"}, DvrMsTagReader::Read},
                {"recording name", {L".mpg"}, TagReader::ReadRecordingName},
            },
        .wma = ReadWindowsMedia,
        .id3 = Id3TagReader::Read,
        .mp4 = Mp4TagReader::Read,
        .exif = ReadExif,
        .playlist = ReadPlaylist,
    };
    return readers;
}

// Null stands for the built-in table, so storing null brings it back.
std::atomic<const TagReaderTable*> installedReaders{nullptr};

} // namespace

const TagReaderTable& TagReader::Readers()
{
    const TagReaderTable* readers = installedReaders.load();
    return readers ? *readers : BuiltInReaders();
}

// The pointer is stored, not the table: the caller must keep the table alive while it is installed
// and while a reference from Readers is in use.
void TagReader::SetReaders(const TagReaderTable* readers)
{
    installedReaders.store(readers);
}
