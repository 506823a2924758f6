#pragma once
// Turning one media file into metadata: the tag readers chosen by the file's
// extension and media type, then what the file name, its folder and its dates give,
// then the cleaning of the texts.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct MediaInfo;
struct ScanFolderPatterns;

// A reader answers non-zero when it recognised its format and took tags from it,
// and sets *busy when the file is still being written.
using TagReadFunction = std::function<int(const std::wstring& path, MediaInfo* info, int* busy)>;
// The Exif reader hands out the shooting date-and-time and the description texts,
// empty when the picture has none.
using ExifReadFunction =
    std::function<int(const std::wstring& path, std::wstring* dateTime, std::wstring* description, int* busy)>;

// A reader tried first for the audio and video files of its extensions.
struct ExtensionTagReader {
    // For tests and traces.
    const char* name;
    // With their dot, compared without regard to ASCII case.
    std::vector<std::wstring_view> extensions;
    TagReadFunction read;
};

// One entry per reader: the rows of the readers chosen by extension, then the readers
// that the media type chooses.
struct TagReaderTable {
    // The first row that names the file's extension.
    std::vector<ExtensionTagReader> byExtension;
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

// The reader of the names that recorders give their ".mpg" files: the title and the
// date from "<title>_dddDmm-dd-yyyyThh_mm" or "<title>-yyyy-mm-dd-<anything>".
int ReadRecordingName(const std::wstring& path, MediaInfo* info, int* busy);

// The readers in use (the built-in table unless a test installed another).
const TagReaderTable& Readers();
// Installs another table for every later read (null goes back to the built-in one).
// The table must outlive its use; tests install a table of fakes and remove it.
void SetReaders(const TagReaderTable* readers);

} // namespace TagReader
