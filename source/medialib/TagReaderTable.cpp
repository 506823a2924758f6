/*
 * Hands out the table of reader functions in force: the installed one, or a built-in table whose
 * readers return 0 and leave their outputs untouched.
 */
#include <atomic>

#include "medialib/TagReader.h"

namespace {

int FindNothing(const std::wstring&, MediaInfo*, int*)
{
    return 0;
}

int FindNoExif(const std::wstring&, std::wstring*, std::wstring*, int*)
{
    return 0;
}

const TagReaderTable& BuiltInReaders()
{
    static const TagReaderTable readers{
        .ogg = FindNothing,
        .flac = FindNothing,
        .ape = FindNothing,
        .dvrMs = FindNothing,
        .wma = FindNothing,
        .id3 = FindNothing,
        .mp4 = FindNothing,
        .exif = FindNoExif,
        .playlist = FindNothing,
    };
    return readers;
}

// Holds only the address, so an installed table must outlive its use; storing null brings the
// built-in readers back.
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
