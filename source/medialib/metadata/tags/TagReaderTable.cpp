#include <atomic>

#include "medialib/metadata/tags/Id3TagReader.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/tags/Mp4TagReader.h"
#include "medialib/metadata/playlists/PlaylistReader.h"
#include "medialib/metadata/TagReader.h"

namespace {

int FindNothing(const std::wstring&, MediaInfo*, int*)
{
    return 0;
}

int FindNoExif(const std::wstring&, std::wstring*, std::wstring*, int*)
{
    return 0;
}

int ReadPlaylist(const std::wstring& path, MediaInfo* info, int* busy)
{
    return PlaylistReader::ReadFile(path, info->playlistEntries, info->movieSet, busy);
}

const TagReaderTable& BuiltInReaders()
{
    static const TagReaderTable readers{
        .ogg = FindNothing,
        .flac = FindNothing,
        .ape = FindNothing,
        .dvrMs = FindNothing,
        .wma = FindNothing,
        .id3 = Id3TagReader::Read,
        .mp4 = Mp4TagReader::Read,
        .exif = FindNoExif,
        .playlist = ReadPlaylist,
    };
    return readers;
}

std::atomic<const TagReaderTable*> installedReaders{nullptr};

} // namespace

const TagReaderTable& TagReader::Readers()
{
    const TagReaderTable* readers = installedReaders.load();
    return readers ? *readers : BuiltInReaders();
}

void TagReader::SetReaders(const TagReaderTable* readers)
{
    installedReaders.store(readers);
}
