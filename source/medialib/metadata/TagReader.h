#pragma once
// Turning one media file into metadata: the tag readers chosen by the file's
// extension and media type, then what the file name, its folder and its dates give,
// then the cleaning of the texts.
#include <functional>
#include <string>
#include <string_view>

struct MediaInfo;
struct ScanFolderPatterns;

// A reader answers non-zero when it recognised its format and took tags from it,
// and sets *busy when the file is still being written.
using TagReadFunction = std::function<int(const std::wstring& path, MediaInfo* info, int* busy)>;
// The Exif reader hands out the shooting date-and-time and the description texts,
// empty when the picture has none.
using ExifReadFunction =
    std::function<int(const std::wstring& path, std::wstring* dateTime, std::wstring* description, int* busy)>;

// One entry per reader.
struct TagReaderTable {
    TagReadFunction ogg;
    TagReadFunction flac;
    TagReadFunction ape;
    TagReadFunction dvrMs;
    // Windows Media; it closes the file itself.
    TagReadFunction wma;
    TagReadFunction id3;
    TagReadFunction mp4;
    ExifReadFunction exif;
    // Fills playlistEntries and movieSet.
    TagReadFunction playlist;
};

namespace TagReader {

// Reads the file (its long path; for a DVD folder the folder, with dvdFolder 1) of
// media type stypeAudio to stypePicture (a SuffixType) into the record. 1 when it
// was read, found tags or not; 0 when the file is busy, after the texts were cleaned.
int ReadByExtension(std::wstring_view path, int dvdFolder, int mediaType, ScanFolderPatterns* scanFolder,
                    MediaInfo* info, std::wstring_view artFolder);

// The readers in use (the built-in table unless a test installed another).
const TagReaderTable& Readers();
// Installs another table for every later read (null goes back to the built-in one).
// The table must outlive its use; tests install a table of fakes and remove it.
void SetReaders(const TagReaderTable* readers);

} // namespace TagReader
